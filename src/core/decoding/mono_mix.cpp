/*
 * Mixes one or two channels down to 16-bit samples four frames at a time. mix_quads stops at the
 * first group holding a value that is not finite, or when fewer than four frames are left, and
 * returns how far it got, so that the caller's slower loops go on from that frame.
 */
#include "core/decoding/mono_mix.h"

#ifdef ORVELUNE_MIX_QUADS
#include <immintrin.h>

namespace orvelune {
namespace mono_mix_detail {

bool has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Lets single functions use AVX2 while the rest is built for plainer processors; has_avx2 must
// therefore be true before mix_quads is called.
#define WITH_AVX2 __attribute__((target("avx2")))

WITH_AVX2 inline bool all_numbers(__m256d value) {
    // A finite value less itself is 0, while infinity or NaN gives NaN, which equals nothing; 15
    // means that all four lanes passed.
    return _mm256_movemask_pd(_mm256_cmp_pd(_mm256_sub_pd(value, value), _mm256_setzero_pd(), _CMP_EQ_OQ)) == 15;
}

// Four mixed values rounded and stored as SampleRounding does.
WITH_AVX2 inline void store_four(__m256d value, int16_t* out) {
    const __m256d clipped =
        _mm256_min_pd(_mm256_max_pd(value, _mm256_set1_pd(LOWEST_SAMPLE)), _mm256_set1_pd(HIGHEST_SAMPLE));
    const __m256d rounder = _mm256_set1_pd(SAMPLE_ROUNDER);
    const __m128i whole = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(clipped, rounder), rounder));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(whole, whole));
}

// The arithmetic of mix_pairs, in the same order.
WITH_AVX2 size_t mix_quads(const double* in, size_t done, size_t frames, size_t channels, int16_t* out) {
    const __m256d scale = _mm256_set1_pd(32768.0);
    const __m256d half = _mm256_set1_pd(0.5);
    if (channels == 1) {
        for (; done + 4 <= frames; done += 4) {
            const __m256d samples = _mm256_loadu_pd(in + done);
            if (!all_numbers(samples)) break;
            store_four(_mm256_mul_pd(samples, scale), out + done);
        }
    } else if (channels == 2) {
        for (; done + 4 <= frames; done += 4) {
            // Each lane's pair summed left plus right: frames 0, 2, 1, 3,
            // put back in order.
            const __m256d pairs = _mm256_hadd_pd(_mm256_loadu_pd(in + 2 * done), _mm256_loadu_pd(in + 2 * done + 4));
            const __m256d sum = _mm256_permute4x64_pd(pairs, 0xD8);
            // Checking the sum is enough, as an infinity or NaN in either channel leaves it not
            // finite.
            if (!all_numbers(sum)) break;
            store_four(_mm256_mul_pd(_mm256_mul_pd(sum, half), scale), out + done);
        }
    }
    return done;
}

}  // namespace mono_mix_detail
}  // namespace orvelune
#endif
