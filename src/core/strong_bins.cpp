#include "strong_bins.h"

namespace orvelune {

__attribute__((target_clones("avx512f", "avx2", "default"))) size_t count_at_least(const double* values, size_t count,
                                                                                   double threshold) {
    size_t strong = 0;
    for (size_t i = 0; i < count; ++i) strong += values[i] >= threshold;
    return strong;
}

}  // namespace orvelune
