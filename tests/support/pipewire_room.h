#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvelune::testing {

// A private PipeWire stack as a Debian 12 desktop runs it: pipewire,
// WirePlumber and pipewire-pulse with their stock settings (shared memory
// buffers included) on a session bus of their own, and one null sink, the
// room's speaker. WirePlumber makes the sink's monitor the default source,
// so PortAudio's ALSA "pipewire" device hears whatever is played into the
// sink. Only the hardware monitors are left off, so that a developer's sound
// cards never join the room.
//
// While the room lives, this process's environment points PipeWire and
// PulseAudio clients and ALSA at it; the previous values come back after.
// The stack must be up before PortAudio is initialised, since PortAudio
// lists devices only then.
class PipeWireRoom {
public:
    // Why the room cannot run on this machine (a program or PipeWire's ALSA
    // plugin is missing); empty when it can.
    static std::string unavailable_reason();
    // The device PortAudio lists for the room, the one the program should
    // use.
    static std::string device_name() { return "pipewire"; }

    // The sink's node name is "orvelune_room", described as given.
    explicit PipeWireRoom(const std::string& sink_description = "Orvelune room");
    ~PipeWireRoom();
    // The second sink's name, plug_speakers() loads.
    static const char* speakers_name();
    PipeWireRoom(const PipeWireRoom&) = delete;
    PipeWireRoom& operator=(const PipeWireRoom&) = delete;

    // Starts pipewire, then WirePlumber and pipewire-pulse, and returns once
    // pipewire-pulse answers and reports the sink's monitor as the default
    // source, which only WirePlumber sets.
    void start();
    // Ends the stack in order.
    void stop();
    // Ends pipewire and pipewire-pulse at once, as a crash would; WirePlumber,
    // cut off from pipewire, ends as well.
    void kill_pipewire();
    // Ends what is left of the stack and starts it anew.
    void restart();
    // Freezes and thaws pipewire and pipewire-pulse (SIGSTOP, SIGCONT).
    void pause();
    void resume();
    // How long the last start() took until the stack was ready.
    std::chrono::milliseconds start_time() const { return start_time_; }

    // Plays a sine tone of 16-bit mono samples at 44.1 kHz into the sink in
    // the background, through a native PipeWire client; into the speakers
    // when asked.
    void play_tone(double freq_hz, double amplitude, double seconds, bool into_speakers = false);
    void stop_playing();

    // A second null sink, the speakers, with the description given, loaded
    // through pipewire-pulse as a user's USB headset appears; the room's sink
    // stays the default output and its monitor the default source.
    void plug_speakers(const std::string& description);
    // Takes the speakers away, as unplugging the headset does.
    void unplug_speakers();

private:
    void tear_down();
    std::vector<std::string> child_environment() const;
    pid_t spawn(const std::vector<std::string>& args, const std::string& log_name) const;
    std::string logs_hint() const;

    std::filesystem::path dir_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_environment_;
    pid_t bus_ = -1;
    pid_t pipewire_ = -1;
    pid_t wireplumber_ = -1;
    pid_t pulse_ = -1;
    std::vector<pid_t> players_;
    int clip_count_ = 0;
    std::string speakers_module_;
    std::chrono::milliseconds start_time_{0};
};

}  // namespace orvelune::testing
