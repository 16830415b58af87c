#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvelune {

// A 16-bit sample's bounds, and 1.5 * 2^52: added and taken away again, it
// rounds a value of that size to an integer as the processor does, to even.
inline constexpr double LOWEST_SAMPLE = -32768.0;
inline constexpr double HIGHEST_SAMPLE = 32767.0;
inline constexpr double SAMPLE_ROUNDER = 6755399441055744.0;

// The nearest integer, halves to even, clipped to 16 bits. Clipping first
// changes nothing, the bounds being integers; SAMPLE_ROUNDER does the rounding
// without a call.
inline int16_t to_sample(double value) {
    const double clipped = std::min(std::max(value, LOWEST_SAMPLE), HIGHEST_SAMPLE);
    return static_cast<int16_t>((clipped + SAMPLE_ROUNDER) - SAMPLE_ROUNDER);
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

#ifdef __SSE2__
namespace mono_mix_detail {

// Two mixed values in 16-bit units rounded and stored as to_sample does.
struct SampleRounding {
    __m128d lowest = _mm_set1_pd(LOWEST_SAMPLE);
    __m128d highest = _mm_set1_pd(HIGHEST_SAMPLE);
    __m128d rounder = _mm_set1_pd(SAMPLE_ROUNDER);

    void store_two(__m128d value, int16_t* out) const {
        const __m128d clipped = _mm_min_pd(_mm_max_pd(value, lowest), highest);
        const __m128i whole = _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(clipped, rounder), rounder));
        const int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(whole, whole));
        std::memcpy(out, &both, sizeof both);
    }
};

inline bool both_finite(__m128d value) {
    return _mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(value, value), _mm_setzero_pd())) == 3;
}

// Frames from `done` on, two at a time, up to a pair that holds a value that
// is not a number or the last whole pair; where it stopped. No call in the
// loop, so that the constants stay in registers.
inline size_t mix_pairs(const double* in, size_t done, size_t frames, size_t channels, int16_t* out) {
    const __m128d scale = _mm_set1_pd(32768.0);
    const __m128d half = _mm_set1_pd(0.5);
    const SampleRounding rounding;
    if (channels == 1) {
        for (; done + 2 <= frames; done += 2) {
            const __m128d samples = _mm_loadu_pd(in + done);
            if (!both_finite(samples)) break;
            rounding.store_two(_mm_mul_pd(samples, scale), out + done);
        }
    } else if (channels == 2) {
        for (; done + 2 <= frames; done += 2) {
            const __m128d first = _mm_loadu_pd(in + 2 * done);
            const __m128d second = _mm_loadu_pd(in + 2 * done + 2);
            const __m128d sum = _mm_add_pd(_mm_unpacklo_pd(first, second), _mm_unpackhi_pd(first, second));
            if (!both_finite(sum)) break;
            rounding.store_two(_mm_mul_pd(_mm_mul_pd(sum, half), scale), out + done);
        }
    }
    return done;
}

#if defined(__x86_64__) && defined(__GNUC__)
// As mix_pairs, four frames at a time in AVX2's vectors, when the processor
// has them (mono_mix.cpp).
bool has_avx2();
size_t mix_quads(const double* in, size_t done, size_t frames, size_t channels, int16_t* out);
#define ORVELUNE_MIX_QUADS 1
#endif

}  // namespace mono_mix_detail
#endif

// The same, rounded to 16-bit samples with to_sample: a decoder's whole
// output passes here, so one or two channels go two frames at a time, with
// the same arithmetic in the same order.
inline void mix_to_mono(const double* in, size_t frames, size_t channels, int16_t* out, int64_t& not_numbers) {
    size_t done = 0;
#ifdef __SSE2__
    if (channels <= 2) {
#ifdef ORVELUNE_MIX_QUADS
        const bool quads = mono_mix_detail::has_avx2();
#endif
        for (;;) {
#ifdef ORVELUNE_MIX_QUADS
            if (quads) done = mono_mix_detail::mix_quads(in, done, frames, channels, out);
#endif
            done = mono_mix_detail::mix_pairs(in, done, frames, channels, out);
            if (done + 2 > frames) break;
            // The pair holding a value that is not a number, frame by frame.
            mix_to_mono(in + done * channels, 2, channels, out + done, to_sample, not_numbers);
            done += 2;
        }
    }
#endif
    // A last odd frame, and more channels, frame by frame.
    mix_to_mono(in + done * channels, frames - done, channels, out + done, to_sample, not_numbers);
}

}  // namespace orvelune
