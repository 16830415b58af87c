#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tones.h"

namespace orvelune::testing {

// Sound as the tests make it: samples in 16-bit units (full scale 32768),
// channels interleaved.
struct Sound {
    int rate = 44100;
    int channels = 1;
    std::vector<double> samples;

    size_t frames() const { return samples.size() / size_t(channels); }
};

// Sines with random phases, mono.
inline Sound tones(std::vector<Tone> parts, double seconds, int rate = 44100, unsigned seed = 1) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    for (Tone& tone : parts) tone.phase = phase(random);
    return Sound{rate, 1, tone_samples(parts, size_t(seconds * rate), rate)};
}

inline void add_noise(Sound& sound, double rms, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, rms);
    for (double& sample : sound.samples) sample += noise(random);
}

// Mono sound written `channels` times over, at its own rate.
inline Sound with_channels(const Sound& mono, int channels) {
    Sound sound{mono.rate, channels, {}};
    for (const double sample : mono.samples) sound.samples.insert(sound.samples.end(), size_t(channels), sample);
    return sound;
}

// 16-bit samples as a 16-bit file stores them.
inline std::vector<int16_t> rounded(const Sound& sound) {
    return as_int16(sound.samples);
}

inline bool can_write(int format) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// Writes with libsndfile in `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...).
inline void write_sound(const std::string& path, const Sound& sound, int format) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16) {
        // Integers as they are: libsndfile scales doubles by 32767 on the way in.
        const std::vector<int16_t> samples = rounded(sound);
        sf_writef_short(file, samples.data(), sf_count_t(sound.frames()));
    } else {
        std::vector<double> scaled(sound.samples.size());
        for (size_t i = 0; i < scaled.size(); ++i) scaled[i] = std::clamp(sound.samples[i] / 32768.0, -1.0, 1.0);
        sf_writef_double(file, scaled.data(), sf_count_t(sound.frames()));
    }
    sf_close(file);
}

}  // namespace orvelune::testing

namespace orvelune::testing {

// A band-pass resonator (constant 0 dB peak gain) run over the samples.
inline std::vector<double> band_pass(const std::vector<double>& x, double freq, double q, int rate) {
    const double w = kTwoPi * freq / rate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double a1 = -2 * std::cos(w);
    const double a2 = 1 - alpha;
    std::vector<double> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        y[i] = (alpha * x[i] - alpha * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y[i];
    }
    return y;
}

inline void scale_to_rms(std::vector<double>& x, double rms) {
    double sum = 0;
    for (const double v : x) sum += v * v;
    const double factor = rms / std::sqrt(sum / double(x.size()));
    for (double& v : x) v *= factor;
}

// Noise with its energy around `centre`: no steady partial anywhere.
inline Sound band_noise(double centre, double rms, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<double> white(size_t(seconds * 44100));
    for (double& v : white) v = noise(random);
    Sound sound{44100, 1, band_pass(white, centre, 4, 44100)};
    scale_to_rms(sound.samples, rms);
    return sound;
}

// A voice-like buzz: glottal pulses whose pitch wanders around 132 Hz (a 5 Hz
// vibrato of 6 % and a slow drift), through a resonance at `formant`.
inline Sound voice_like(double formant, double rms, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    const size_t n = size_t(seconds * 44100);
    std::vector<double> pulses(n, 0.0);
    double phase = 0;
    double drift = 0;
    for (size_t i = 0; i < n; ++i) {
        drift += 3 * noise(random) / std::sqrt(double(n));
        const double f0 = 132 * (1 + 0.06 * std::sin(kTwoPi * 5 * double(i) / 44100)) + drift;
        const double next = phase + f0 / 44100;
        if (std::floor(next) > std::floor(phase)) pulses[i] = 1.0;
        phase = next;
    }
    Sound sound{44100, 1, band_pass(band_pass(pulses, formant, 6, 44100), formant, 6, 44100)};
    scale_to_rms(sound.samples, rms);
    add_noise(sound, 3, seed + 1);
    return sound;
}

// Pink noise (3 dB less per octave), from Paul Kellet's filter of white noise.
inline Sound pink_noise(double rms, double seconds, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> samples(size_t(seconds * 44100));
    double b0 = 0, b1 = 0, b2 = 0;
    for (double& sample : samples) {
        const double w = white(random);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        sample = b0 + b1 + b2 + w * 0.1848;
    }
    scale_to_rms(samples, rms);
    return Sound{44100, 1, samples};
}

// One stroke of a bell at `strike_s` into a recording of light noise: seven
// inharmonic partials of `hum_hz` that die away within about two seconds.
inline Sound struck_bell(double hum_hz, double seconds, double strike_s, unsigned seed) {
    const double partials[] = {1.0, 2.0, 2.4, 3.0, 4.0, 5.04, 6.4};
    Sound sound{44100, 1, std::vector<double>(size_t(seconds * 44100), 0.0)};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    const size_t start = size_t(strike_s * 44100);
    for (size_t p = 0; p < std::size(partials); ++p) {
        const double freq = hum_hz * partials[p];
        const double amplitude = 8000.0 / double(p + 1);
        const double decay_s = 0.35 / std::sqrt(partials[p]);
        const double at = phase(random);
        for (size_t i = start; i < sound.samples.size(); ++i) {
            const double t = double(i - start) / 44100;
            sound.samples[i] += amplitude * std::exp(-t / decay_s) * std::sin(kTwoPi * freq * t + at);
        }
    }
    add_noise(sound, 3, seed + 1);
    return sound;
}

// Equal-tempered notes of a scale on the reference `a4_hz`, each with five
// harmonics falling off as 1/k, one note after another, under light noise.
inline Sound scale_on(double a4_hz, double seconds_per_note, unsigned seed) {
    const int semitones[] = {-9, -7, -5, -4, -2, 0, 2, 3, -21, -14, 7, 12};
    Sound sound{44100, 1, {}};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    for (const int semitone : semitones) {
        const double f = a4_hz * std::exp2(semitone / 12.0);
        std::vector<Tone> harmonics;
        for (int k = 1; k <= 5; ++k) harmonics.push_back({k * f, 3000.0 / k, phase(random)});
        const std::vector<double> note = tone_samples(harmonics, size_t(seconds_per_note * 44100));
        sound.samples.insert(sound.samples.end(), note.begin(), note.end());
    }
    add_noise(sound, 30, seed + 7);
    return sound;
}

// Chords of equal-tempered notes on the reference `a4_hz`, as music has
// them: each note with six harmonics falling off as 1/k and a 5.5 Hz vibrato
// of `vibrato_cents`, chord after chord, under noise.
inline Sound chords_on(double a4_hz, double vibrato_cents, unsigned seed) {
    const int chords[][3] = {{-9, -5, -2}, {-4, 0, 3}, {-7, -3, 0}, {-2, 2, 5}, {-14, -9, -5}, {0, 4, 7}};
    Sound sound{44100, 1, {}};
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> phase(0, kTwoPi);
    const size_t length = size_t(2.0 * 44100);
    for (const auto& chord : chords) {
        std::vector<double> samples(length, 0.0);
        for (const int semitone : chord) {
            const double f = a4_hz * std::exp2(semitone / 12.0);
            const double vibrato_phase = phase(random);
            for (int k = 1; k <= 6; ++k) {
                double at = phase(random);
                for (size_t i = 0; i < length; ++i) {
                    const double t = double(i) / 44100;
                    const double bend = std::exp2(vibrato_cents / 1200 * std::sin(kTwoPi * 5.5 * t + vibrato_phase));
                    at += kTwoPi * k * f * bend / 44100;
                    samples[i] += 2000.0 / k * std::sin(at);
                }
            }
        }
        sound.samples.insert(sound.samples.end(), samples.begin(), samples.end());
    }
    add_noise(sound, 20, seed + 7);
    return sound;
}

}  // namespace orvelune::testing
