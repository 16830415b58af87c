/*
 * Finds medians by partial selection, without a full sort.
 */
#include "core/util/medians.h"

#include <algorithm>

namespace orvelune {

double median_of(std::vector<double>& values) {
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + long(middle), values.end());
    if (values.size() % 2 == 1) return values[middle];
    const double upper = values[middle];
    // For {4, 1, 3, 2} `upper` is 3 and the largest before it 2, giving 2.5.
    return (*std::max_element(values.begin(), values.begin() + long(middle)) + upper) / 2;
}

}  // namespace orvelune
