#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvelune::testing {

inline constexpr double kTwoPi = 6.283185307179586;

struct Tone {
    double freq;
    double amplitude;    // in 16-bit units, full scale 32768
    double phase = 0.0;  // at the first sample, in radians
};

// Adds the tones to `samples` at `rate`: sample i gains
// amplitude * sin(2 pi * freq * i / rate + phase) of each.
inline void add_tones(std::vector<double>& samples, const std::vector<Tone>& tones, double rate = 44100) {
    for (const Tone& tone : tones) {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] += tone.amplitude * std::sin(kTwoPi * tone.freq * double(i) / rate + tone.phase);
        }
    }
}

inline std::vector<double> tone_samples(const std::vector<Tone>& tones, size_t count, double rate = 44100) {
    std::vector<double> samples(count, 0.0);
    add_tones(samples, tones, rate);
    return samples;
}

// Rounded to 16-bit samples, as a microphone or a 16-bit file gives them.
inline std::vector<int16_t> as_int16(const std::vector<double>& samples) {
    std::vector<int16_t> rounded(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        rounded[i] = int16_t(std::clamp(std::nearbyint(samples[i]), -32768.0, 32767.0));
    }
    return rounded;
}

// One frame of 16-bit samples holding the tones.
inline std::vector<int16_t> tone_frame(const std::vector<Tone>& tones, size_t count = 16384, double rate = 44100) {
    return as_int16(tone_samples(tones, count, rate));
}

}  // namespace orvelune::testing
