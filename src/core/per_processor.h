#pragma once

// Marks a loop that runs over every bin of every frame of a recording: it is
// built three times, plain and for AVX2 and AVX-512 processors, and the
// loader picks the one the processor runs. The core is compiled without
// fused multiply-adds and square roots are exact, so every build gives the
// same values to the last bit.
#define ORVELUNE_PER_PROCESSOR __attribute__((target_clones("avx512f", "avx2", "default")))
