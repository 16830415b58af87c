/*
 * Captures microphone sound through PortAudio's blocking calls and turns its error codes into
 * exceptions. The constructor initialises the library and picks a device, open_stream() starts a
 * stream on it, and read_data() then waits for one full frame. The last call has to be
 * terminate(), which closes the stream before it shuts the library down.
 */
#include "audio_stream.h"

#include <portaudio.h>

#include <iostream>
#include <stdexcept>

#include "config.h"

namespace orvelune {

namespace {

// PortAudio's error codes are negative, so zero and positive results pass.
void check(PaError error) {
    if (error < 0) throw std::runtime_error(Pa_GetErrorText(error));
}

}  // namespace

AudioStream::AudioStream() {
    check(Pa_Initialize());
    device_index_ = get_input_device_index();
}

std::optional<int> AudioStream::get_input_device_index() {
    const int count = Pa_GetDeviceCount();
    for (int index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info && info->maxInputChannels > 0) {
            std::cout << "[AudioStream] Using device: " << info->name << std::endl;
            return index;
        }
    }
    std::cout << "[AudioStream] No input device found." << std::endl;
    return std::nullopt;
}

void AudioStream::open_stream() {
    if (!device_index_) throw std::runtime_error("No valid input device found.");
    // Two streams on one device would split its input between them, and the
    // older one could never be closed again; let the new stream replace it.
    close();
    PaStreamParameters input{};
    input.device = *device_index_;
    input.channelCount = 1;
    input.sampleFormat = paInt16;
    input.suggestedLatency = Pa_GetDeviceInfo(*device_index_)->defaultHighInputLatency;
    PaStream* stream = nullptr;
    check(Pa_OpenStream(&stream, &input, nullptr, SAMPLE_RATE, FRAME_SIZE, paNoFlag, nullptr, nullptr));
    // stream_ does not hold the stream yet, so a failed start must close it here or its handle
    // would be lost.
    if (const PaError error = Pa_StartStream(stream); error < 0) {
        Pa_CloseStream(stream);
        check(error);
    }
    stream_ = stream;
}

std::vector<int16_t> AudioStream::read_data() {
    if (!stream_) throw std::runtime_error("Audio stream not open.");
    std::vector<int16_t> frame(FRAME_SIZE);
    const PaError error = Pa_ReadStream(stream_, frame.data(), FRAME_SIZE);
    // Overflow means that input was lost before this read; the frame is still filled, so it is
    // returned.
    if (error != paNoError && error != paInputOverflowed) check(error);
    return frame;
}

void AudioStream::close() {
    if (!stream_) return;
    PaStream* stream = stream_;
    stream_ = nullptr;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
}

void AudioStream::terminate() {
    close();
    Pa_Terminate();
}

}  // namespace orvelune
