#pragma once

#include <cstdint>
#include <optional>
#include <vector>

typedef void PaStream;

namespace orvelune {

// Microphone capture through PortAudio: mono 16-bit frames of FRAME_SIZE
// samples at SAMPLE_RATE, read with blocking calls. Failures throw
// std::runtime_error carrying the message text.
class AudioStream {
public:
    // Initialises PortAudio and chooses the first device with input channels,
    // writing the choice to standard output.
    AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    std::optional<int> get_input_device_index();
    // Opens and starts a capture stream, closing one that is already held.
    void open_stream();
    std::vector<int16_t> read_data();
    // Stops and closes the held stream; nothing when none is held.
    void close();
    void terminate();

    std::optional<int> device_index() const { return device_index_; }
    bool is_open() const { return stream_ != nullptr; }

private:
    std::optional<int> device_index_;
    PaStream* stream_ = nullptr;
};

}  // namespace orvelune
