#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvelune::testing {

// A private PulseAudio daemon with one null sink, the room's speaker. Its
// monitor is the default source, so PortAudio's first input device hears
// whatever is played into the sink. The daemon must be up before PortAudio
// is initialised, since PortAudio lists devices only then.
class VirtualRoom {
public:
    VirtualRoom();
    ~VirtualRoom();
    VirtualRoom(const VirtualRoom&) = delete;
    VirtualRoom& operator=(const VirtualRoom&) = delete;

    void stop_daemon();
    void start_daemon();

    // Plays 16-bit mono samples at 44.1 kHz into the speaker in the
    // background; a later call plays beside it.
    void play(const std::vector<int16_t>& samples);
    void play_tone(double freq_hz, double amplitude, double seconds);
    void play_noise(double amplitude, double seconds, unsigned seed);
    void stop_playing();
    // How many recording streams the server has open.
    int capture_streams() const;
    // Sets what the microphone hears relative to the speaker, in dB.
    void set_microphone_gain_db(double gain_db);

private:
    std::filesystem::path dir_;
    pid_t daemon_ = -1;
    std::vector<pid_t> players_;
    int clip_count_ = 0;
};

std::vector<int16_t> sine_samples(double freq_hz, double amplitude, double seconds);

}  // namespace orvelune::testing
