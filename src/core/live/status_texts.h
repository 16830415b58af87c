#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelune {

// A frame that has not come for longer than this means the loop is stuck.
inline constexpr double STALL_SECONDS = 2.0;

// Frames a second over the arrival times given (seconds, ascending); absent
// with fewer than two.
std::optional<double> frames_per_second(const std::vector<double>& arrivals);

// What the status bar says of the live loop: "Stopped"; "No sound frames for
// {n} s" once the last frame is more than STALL_SECONDS old; otherwise
// "Listening on {device} · {rate} frames/s", the rate with one decimal.
std::string live_status_text(bool running, const std::string& device, std::optional<double> rate,
                             double seconds_since_frame);
bool is_stalled(bool running, double seconds_since_frame);

// "Calibrating in silence: {k} of {total}".
std::string calibration_status_text(int frames_done, int total);

// "Test tone {k} of {total}: {freq} Hz".
std::string tone_status_text(int number, int total, int freq);

// "Playing {name} · {m:ss} of {m:ss}": where a recording read as the live
// loop's input is, and how long it is.
std::string playing_status_text(const std::string& name, double position_s, double length_s);

}  // namespace orvelune
