/*
 * Counts in one pass the values that reach a threshold, leaving out infinities and NaN.
 */
#include "strong_bins.h"

#include <limits>

#include "per_processor.h"

namespace orvelune {

ORVELUNE_PER_PROCESSOR size_t count_finite_at_least(const double* values, size_t count, double threshold) {
    constexpr double largest = std::numeric_limits<double>::max();
    size_t strong = 0;
    // NaN fails both comparisons and positive infinity the second; & evaluates both without a
    // branch.
    for (size_t i = 0; i < count; ++i) strong += (values[i] >= threshold) & (values[i] <= largest);
    return strong;
}

}  // namespace orvelune
