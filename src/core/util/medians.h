#pragma once

#include <cstddef>
#include <vector>

namespace orvelune {

// The value of rank k (0 for the smallest) among `values`, which it
// reorders: those before position k are at most it, those after at least.
// Throws std::out_of_range for k past the end.
double kth_smallest(std::vector<double>& values, size_t k);

// The median of a non-empty set of values: the middle one, or the mean of
// the two middle ones for an even count. Reorders `values`.
double median_of(std::vector<double>& values);

// Whether the median of values[0 .. count) surely lies above `level`: fewer
// than half of them lie at or below it (for an even count, both middle
// values lie above). One pass, where the median needs a partial sort.
bool median_surely_above(const double* values, size_t count, double level);

// The highest median against which `level` stands `ratio` times above, a
// hair higher, so that rounding in the caller's product or logarithm can't
// tell otherwise: what median_surely_above() is asked, to rule out `level`.
inline double highest_median_under(double level, double ratio) {
    return level / ratio * (1 + 1e-6);
}

}  // namespace orvelune
