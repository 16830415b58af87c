#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orvelune::testing {

class PipeWireRoom;

// A private PulseAudio daemon with one null sink, the room's speaker
// (described "Room"; the second one, "Speakers"). Its
// monitor is the default source, so PortAudio's first input device hears
// whatever is played into the sink. The daemon must be up before PortAudio
// is initialised, since PortAudio lists devices only then.
//
// Where PulseAudio's server is not installed (a desktop that runs PipeWire,
// whose pipewire-pulse it would fight), or ORVELUNE_TEST_ROOM=pipewire, the
// room is a private PipeWire stack instead (PipeWireRoom), reached through
// pipewire-pulse by the same clients; "the daemon" is then pipewire with
// pipewire-pulse.
class VirtualRoom {
public:
    // Whether rooms run on PipeWire here.
    static bool on_pipewire();

    struct Options {
        // Desktops run their sound server with shared memory on; a client
        // can meet faults there that it never meets without it.
        bool shared_memory = false;
        // A second null sink, and two ALSA capture devices, "orvelune_mic_a"
        // and "orvelune_mic_b", that hear the first and the second sink.
        bool two_microphones = false;
    };

    VirtualRoom() : VirtualRoom(Options{}) {}
    explicit VirtualRoom(Options options);
    ~VirtualRoom();
    VirtualRoom(const VirtualRoom&) = delete;
    VirtualRoom& operator=(const VirtualRoom&) = delete;

    void stop_daemon();
    void start_daemon();
    // Ends the daemon at once, as a crash would.
    void kill_daemon();
    // Freezes and thaws the daemon (SIGSTOP, SIGCONT).
    void pause_daemon();
    void resume_daemon();

    // Plays 16-bit mono samples at 44.1 kHz into the speaker in the
    // background; a later call plays beside it.
    void play(const std::vector<int16_t>& samples, int sink = 0);
    void play_tone(double freq_hz, double amplitude, double seconds);
    void play_noise(double amplitude, double seconds, unsigned seed);
    void stop_playing();
    // Takes the second sink away, as unplugging a USB headset does.
    void unplug_second_sink();
    // How many recording streams the server has open.
    int capture_streams() const;
    // The playback streams into the room's sinks, the room's own players
    // included; -1 when the server cannot be asked.
    int playback_streams() const;
    // Sets what the microphone hears relative to the speaker, in dB.
    void set_microphone_gain_db(double gain_db);

private:
    Options options_;
    std::filesystem::path dir_;
    std::string previous_alsa_config_;
    pid_t daemon_ = -1;
    std::unique_ptr<PipeWireRoom> pipewire_;
    std::vector<pid_t> players_;
    int clip_count_ = 0;
};

std::vector<int16_t> sine_samples(double freq_hz, double amplitude, double seconds);

}  // namespace orvelune::testing
