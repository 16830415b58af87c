#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct pa_context;
struct pa_threaded_mainloop;

namespace orvelune {

// An output of the sound server (a sink), and the source that hears what it
// plays (its monitor).
struct SoundOutput {
    std::string name;
    std::string description;  // "Built-in Audio Analog Stereo"
    std::string monitor;      // the monitor source's name
};

struct SoundOutputs {
    bool server = false;               // a sound server answered
    std::vector<SoundOutput> outputs;  // the default output first, then in the server's order
};

// Asks the sound server (PulseAudio, or PipeWire through pipewire-pulse)
// for its outputs, waiting at most `patience` for it: a server that is
// gone or frozen gives no outputs, never a hang. Starts no server.
SoundOutputs list_sound_outputs(std::chrono::milliseconds patience = std::chrono::milliseconds(1500));

// "Sound of Built-in Audio Analog Stereo".
std::string sound_of(const SoundOutput& output);

// Watches one output on a thread of the sound server's client library:
// gone() turns true once the server removes it (a headset unplugged, a sink
// unloaded), or when it is not there to begin with. A server that dies or
// stops answering leaves it false: reading the sound reports that.
class SoundOutputWatch {
public:
    explicit SoundOutputWatch(std::string output_name);
    ~SoundOutputWatch();
    SoundOutputWatch(const SoundOutputWatch&) = delete;
    SoundOutputWatch& operator=(const SoundOutputWatch&) = delete;

    bool gone() const { return gone_; }

private:
    static void on_state(pa_context* context, void* self);

    std::string name_;
    uint32_t index_;
    std::atomic<bool> gone_{false};
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace orvelune
