#pragma once

// A loop over arrays marked WIDEST_VECTORS is built again for AVX-512 and
// AVX2, and the loader picks the widest the processor has. Square roots are
// correctly rounded at every width and multiplies and adds are never fused
// (-ffp-contract=off), so every build gives the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define WIDEST_VECTORS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define WIDEST_VECTORS
#endif
