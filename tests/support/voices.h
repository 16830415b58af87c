#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "support/tones.h"

namespace orvelune::testing {

// A voice holding one note as a singer does: a glottal source whose
// partials fall 12 dB an octave, shaped by the formants of a vowel, with
// vibrato, jitter (the period's small random wander), a slow drift and a
// little breath. Its pitch at time t is
//   centre * 2^((vibrato_cents sin(2 pi vibrato_hz t) + drift + jitter) / 1200),
// so the centre is the mean of its pitch in cents.
struct Voice {
    double centre_hz;
    double vibrato_cents = 0.0;
    double vibrato_hz = 5.5;
    double jitter_cents = 4.0;       // RMS of the wander
    double drift_cents_per_s = 0.0;  // about the middle of the note
    double level = 6000.0;           // the loudest partial, in 16-bit units
    double breath = 0.01;            // noise, against the level
    // Formants of the vowel: "ah" by default.
    std::vector<double> formants_hz = {730, 1090, 2440};
    unsigned seed = 1;
};

inline double formant_gain(double freq, const std::vector<double>& formants) {
    double gain = 0.05;
    for (size_t i = 0; i < formants.size(); ++i) {
        const double width = 80.0 + 40.0 * double(i);
        const double x = (freq - formants[i]) / width;
        gain += std::pow(0.5, double(i)) / (1.0 + x * x);
    }
    return gain;
}

// Adds `seconds` of the voice to `samples` from sample `start` on, with a
// 50 ms rise and fall.
inline void add_voice(std::vector<double>& samples, const Voice& voice, size_t start, double seconds,
                      double rate = 44100) {
    std::mt19937 random(voice.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    const size_t count = size_t(seconds * rate);
    if (samples.size() < start + count) samples.resize(start + count, 0.0);
    std::vector<double> partials;
    for (int k = 1; k * voice.centre_hz < 5000; ++k) {
        partials.push_back(formant_gain(k * voice.centre_hz, voice.formants_hz) / (k * k));
    }
    double loudest = 0;
    for (double a : partials) loudest = std::max(loudest, a);
    double phase = 0;
    double jitter = 0;
    const double vibrato_phase = 6.283185307179586 * (voice.seed % 7) / 7.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // The wander: a random walk pulled back to the note, about 20 ms long.
        jitter += -jitter * (50.0 / rate) + voice.jitter_cents * std::sqrt(2 * 50.0 / rate) * normal(random);
        const double cents = voice.vibrato_cents * std::sin(kTwoPi * voice.vibrato_hz * t + vibrato_phase) +
                             voice.drift_cents_per_s * (t - seconds / 2) + jitter;
        phase += kTwoPi * voice.centre_hz * std::exp2(cents / 1200) / rate;
        if (phase > 1e6) phase = std::fmod(phase, kTwoPi);
        double value = 0;
        for (size_t k = 0; k < partials.size(); ++k) value += partials[k] * std::sin(double(k + 1) * phase);
        const double envelope = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
        samples[start + i] += envelope * voice.level * (value / loudest + voice.breath * normal(random));
    }
}

inline std::vector<int16_t> voice_samples(const Voice& voice, double seconds, double rate = 44100) {
    std::vector<double> samples;
    add_voice(samples, voice, 0, seconds, rate);
    return as_int16(samples);
}

}  // namespace orvelune::testing
