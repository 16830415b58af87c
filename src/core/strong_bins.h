#pragma once

#include <cstddef>

namespace orvelune {

// How many of values[0 .. count) are finite and at least `threshold`: the
// test every bin of every frame of a recording goes through.
size_t count_finite_at_least(const double* values, size_t count, double threshold);

}  // namespace orvelune
