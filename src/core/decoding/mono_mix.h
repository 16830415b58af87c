#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvelune {

// The nearest integer, halves to even, clipped to 16 bits. Clipping first
// changes nothing, the bounds being integers; then adding and taking away
// 1.5 * 2^52 rounds as the processor does, to even, without a call.
inline int16_t to_sample(double value) {
    constexpr double ROUNDER = 6755399441055744.0;
    const double clipped = std::min(std::max(value, -32768.0), 32767.0);
    return static_cast<int16_t>((clipped + ROUNDER) - ROUNDER);
}

// One frame's channels mixed the slow way, where one is not a number: such
// a sample counts as silence (and in `not_numbers`), before any arithmetic
// or conversion meets it.
inline double mixed_slowly(const double* frame, size_t channels, int64_t& not_numbers) {
    double sum = 0.0;
    for (size_t channel = 0; channel < channels; ++channel) {
        if (std::isfinite(frame[channel])) {
            sum += frame[channel];
        } else {
            ++not_numbers;
        }
    }
    return sum / double(channels) * 32768.0;
}

// `frames` frames of `channels` interleaved samples (full scale 1) mixed to
// one channel in 16-bit units, each value through `store` into `out`: kept
// for a rate converter, or rounded at once with to_sample. Decoders give
// integer formats scaled to -1 .. 1, and 32768 brings 16-bit samples back to
// their stored values exactly; halving is exact, so two channels are mixed
// by multiplying instead of by a division per frame.
template <typename Sample, typename Store>
void mix_to_mono(const double* in, size_t frames, size_t channels, Sample* out, Store store, int64_t& not_numbers) {
    if (channels == 1) {
        for (size_t frame = 0; frame < frames; ++frame) {
            const double sample = in[frame];
            out[frame] = store(std::isfinite(sample) ? sample * 32768.0 : mixed_slowly(in + frame, 1, not_numbers));
        }
    } else if (channels == 2) {
        for (size_t frame = 0; frame < frames; ++frame) {
            const double sum = in[2 * frame] + in[2 * frame + 1];
            out[frame] = store(std::isfinite(sum) ? sum * 0.5 * 32768.0 : mixed_slowly(in + 2 * frame, 2, not_numbers));
        }
    } else {
        for (size_t frame = 0; frame < frames; ++frame) {
            out[frame] = store(mixed_slowly(in + frame * channels, channels, not_numbers));
        }
    }
}

}  // namespace orvelune
