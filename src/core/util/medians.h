#pragma once

#include <cstddef>
#include <vector>

namespace orvelune {

// The median of a non-empty set of values: the middle one, or the mean of
// the two middle ones for an even count. Reorders `values`.
double median_of(std::vector<double>& values);

}  // namespace orvelune
