#include "medians.h"

#include <algorithm>

#include "per_processor.h"

namespace orvelune {

namespace {

// The value of rank `rank` (0-based): the one with at most `rank` values
// below it and more than `rank` at or below it.
ORVELUNE_PER_PROCESSOR double value_of_rank(const double* values, size_t count, size_t rank) {
    for (size_t i = 0; i < count; ++i) {
        size_t below = 0;
        size_t at_most = 0;
        for (size_t j = 0; j < count; ++j) {
            below += values[j] < values[i];
            at_most += values[j] <= values[i];
        }
        if (below <= rank && rank < at_most) return values[i];
    }
    return values[0];  // only with values that do not compare, as NaN
}

}  // namespace

double median_of(std::vector<double>& values) {
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    const double upper = values[middle];
    return (*std::max_element(values.begin(), values.begin() + long(middle)) + upper) / 2;
}

double median_of_few(const double* values, size_t count) {
    const size_t middle = count / 2;
    const double upper = value_of_rank(values, count, middle);
    if (count % 2 == 1) return upper;
    return (value_of_rank(values, count, middle - 1) + upper) / 2;
}

}  // namespace orvelune
