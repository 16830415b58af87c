/*
 * Words the state of the live loop, calibration, test tones and playback for display. The
 * functions keep no state: callers pass in counts, times and names. live_status_text checks for
 * stopped first, then stalled, and only then names the device and rate.
 */
#include "core/live/status_texts.h"

#include <algorithm>
#include <cmath>

#include "core/util/number_format.h"

namespace orvelune {

std::optional<double> frames_per_second(const std::vector<double>& arrivals) {
    if (arrivals.size() < 2) return std::nullopt;
    const double span = arrivals.back() - arrivals.front();
    // Written as a negation so that NaN is turned away along with zero and negative spans.
    if (!(span > 0)) return std::nullopt;
    // Arrivals bound intervals, so there is one interval fewer: 5 arrivals over 2 s give 2 frames
    // a second.
    return static_cast<double>(arrivals.size() - 1) / span;
}

bool is_stalled(bool running, double seconds_since_frame) {
    // Exactly STALL_SECONDS is not yet a stall, and a stopped loop never counts as stalled.
    return running && seconds_since_frame > STALL_SECONDS;
}

std::string live_status_text(bool running, const std::string& device, std::optional<double> rate,
                             double seconds_since_frame) {
    if (!running) return "Stopped";
    if (is_stalled(running, seconds_since_frame)) {
        return "No sound frames for " + std::to_string(static_cast<long>(std::floor(seconds_since_frame))) + " s";
    }
    // A device is listened on; the computer's own sound ("Sound of ...") is
    // listened to.
    std::string text = (device.rfind("Sound of ", 0) == 0 ? "Listening to " : "Listening on ") + device;
    if (rate) text += " \xC2\xB7 " + format_fixed(*rate, 1) + " frames/s";
    return text;
}

std::string calibration_status_text(int frames_done, int total) {
    return "Calibrating in silence: " + std::to_string(frames_done) + " of " + std::to_string(total);
}

std::string tone_status_text(int number, int total, int freq) {
    return "Test tone " + std::to_string(number) + " of " + std::to_string(total) + ": " + std::to_string(freq) + " Hz";
}

namespace {

std::string minutes_and_seconds(double seconds) {
    // Negative times show as 0:00, and fractions are cut: 75.9 s becomes 1:15.
    const long whole = std::max(0L, static_cast<long>(std::floor(seconds)));
    const long rest = whole % 60;
    return std::to_string(whole / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

}  // namespace

std::string playing_status_text(const std::string& name, double position_s, double length_s) {
    return "Playing " + name + " \xC2\xB7 " + minutes_and_seconds(position_s) + " of " + minutes_and_seconds(length_s);
}

}  // namespace orvelune
