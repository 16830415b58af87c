#pragma once

#include <cstddef>
#include <vector>

namespace orvelune {

// The median of a non-empty set of values: the middle one, or the mean of
// the two middle ones for an even count. Reorders `values`.
double median_of(std::vector<double>& values);

// The same median for a few dozen values, found without moving them, on a
// copy by a selection without branches. For the levels around one peak,
// frame by frame.
double median_of_few(const double* values, size_t count);

}  // namespace orvelune
