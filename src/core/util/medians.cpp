#include "core/util/medians.h"

#include <algorithm>

namespace orvelune {

double median_of(std::vector<double>& values) {
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    const double upper = values[middle];
    return (*std::max_element(values.begin(), values.begin() + long(middle)) + upper) / 2;
}

bool median_surely_above(const double* values, size_t count, double level) {
    size_t at_or_below = 0;
    for (size_t i = 0; i < count; ++i) at_or_below += values[i] <= level;
    return at_or_below < (count + 1) / 2;
}

}  // namespace orvelune
