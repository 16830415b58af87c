#include "core/util/medians.h"

#include <algorithm>
#include <stdexcept>

namespace orvelune {

namespace {

// Swaps every value into place and moves the boundary by the comparison, so
// that where a value goes costs no branch: spectra's levels are noise to a
// branch predictor. Returns the end of the values that `before` puts first.
template <typename Before>
size_t partition_without_branches(double* values, size_t low, size_t high, Before before) {
    size_t boundary = low;
    for (size_t i = low; i < high; ++i) {
        const double value = values[i];
        const bool first = before(value);
        values[i] = values[boundary];
        values[boundary] = value;
        boundary += first;
    }
    return boundary;
}

}  // namespace

double kth_smallest(std::vector<double>& values, size_t k) {
    if (k >= values.size()) throw std::out_of_range("no such rank among the values");
    double* v = values.data();
    size_t low = 0;
    size_t high = values.size();
    // Quickselect around a median of three; should its pivots keep falling
    // badly, std::nth_element's guarded selection finishes the range.
    int rounds_left = 8;
    for (size_t n = values.size(); n > 1; n /= 2) rounds_left += 2;
    while (high - low > 12) {
        if (rounds_left-- == 0) {
            std::nth_element(v + low, v + k, v + high);
            return v[k];
        }
        const double a = v[low];
        const double b = v[low + (high - low) / 2];
        const double c = v[high - 1];
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        const size_t less = partition_without_branches(v, low, high, [pivot](double x) { return x < pivot; });
        if (k < less) {
            high = less;
            continue;
        }
        // The pivot's equals next, so that repeated levels end the search.
        const size_t equal = partition_without_branches(v, less, high, [pivot](double x) { return !(pivot < x); });
        if (k < equal) return v[k];
        low = equal;
    }
    for (size_t i = low + 1; i < high; ++i) {
        const double value = v[i];
        size_t j = i;
        for (; j > low && value < v[j - 1]; --j) v[j] = v[j - 1];
        v[j] = value;
    }
    return v[k];
}

double median_of(std::vector<double>& values) {
    const size_t middle = values.size() / 2;
    const double upper = kth_smallest(values, middle);
    if (values.size() % 2 == 1) return upper;
    return (*std::max_element(values.begin(), values.begin() + long(middle)) + upper) / 2;
}

bool median_surely_above(const double* values, size_t count, double level) {
    size_t at_or_below = 0;
    for (size_t i = 0; i < count; ++i) at_or_below += values[i] <= level;
    return at_or_below < (count + 1) / 2;
}

}  // namespace orvelune
