#include "app/live/frequency_detector_tools/frequency_generators.h"

#include <portaudio.h>

#include <cmath>
#include <mutex>
#include <stdexcept>

namespace orvelune {

const std::vector<int> TEST_FREQUENCIES{172, 215, 285, 396, 417, 432, 528, 741, 963};

namespace {

constexpr double PI = 3.141592653589793;

void check(PaError error) {
    if (error < 0) throw std::runtime_error(Pa_GetErrorText(error));
}

// PortAudio stays initialised once started; the capture side may have
// started it already, in which case this only counts one more user.
void ensure_portaudio() {
    static std::once_flag started;
    static PaError result = paNoError;
    std::call_once(started, [] { result = Pa_Initialize(); });
    check(result);
}

}  // namespace

std::vector<double> synthesize_tone(double freq, double duration, double volume, int sample_rate) {
    const auto count = static_cast<size_t>(sample_rate * duration);
    std::vector<double> samples(count);
    const double step = duration / static_cast<double>(count);
    const double omega = (freq * 2) * PI;
    for (size_t k = 0; k < count; ++k) samples[k] = std::sin(omega * (static_cast<double>(k) * step)) * volume;
    return samples;
}

void play_tone(double freq, double duration, double volume, int sample_rate) {
    const std::vector<double> tone = synthesize_tone(freq, duration, volume, sample_rate);
    const std::vector<float> samples(tone.begin(), tone.end());
    ensure_portaudio();
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) throw std::runtime_error("No default output device.");
    PaStreamParameters output{};
    output.device = device;
    output.channelCount = 1;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighOutputLatency;
    PaStream* stream = nullptr;
    check(Pa_OpenStream(&stream, nullptr, &output, sample_rate, paFramesPerBufferUnspecified, paNoFlag, nullptr,
                        nullptr));
    PaError error = Pa_StartStream(stream);
    if (error >= 0) error = Pa_WriteStream(stream, samples.data(), static_cast<unsigned long>(samples.size()));
    if (error == paOutputUnderflowed) error = paNoError;  // a gap in the sound, not a failure
    // Stopping a blocking stream waits until the written samples have played.
    const PaError stop_error = Pa_StopStream(stream);
    Pa_CloseStream(stream);
    check(error < 0 ? error : stop_error);
}

void frequency_generators(const std::vector<int>& freqs, std::ostream& out,
                          const std::function<void(int number, int freq)>& on_tone) {
    int number = 0;
    for (int freq : freqs) {
        // One write per line: two presses run two of these at once.
        out << ("Playing " + std::to_string(freq) + " Hz\n") << std::flush;
        if (on_tone) on_tone(++number, freq);
        play_tone(freq, TEST_TONE_DURATION);
    }
}

}  // namespace orvelune
