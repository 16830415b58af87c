#include "medians.h"

#include <algorithm>
#include <cmath>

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

constexpr size_t FEW = 64;

// The value of rank `rank` among `count` values, none of them NaN, which it
// reorders: each round splits the values around a median-of-three pivot into
// those below, equal and above, and keeps the part that holds the rank. The
// split is written without branches: on values in no order they would be
// mispredicted half the time.
double select_rank(double* values, size_t count, size_t rank) {
    double split[FEW];
    size_t low = 0;
    size_t high = count;
    while (high - low > 1) {
        double* const part = values + low;
        const size_t length = high - low;
        const double a = part[0];
        const double b = part[length / 2];
        const double c = part[length - 1];
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        // Those below fill `split` from the front, those above from the back;
        // every value is written to the free slot of both, and kept in one.
        size_t below = 0;
        size_t above = 0;
        for (size_t i = 0; i < length; ++i) {
            const double value = part[i];
            split[below] = value;
            below += value < pivot;
            split[length - 1 - above] = value;
            above += value > pivot;
        }
        const size_t equal = length - below - above;
        if (rank - low < below) {
            std::copy(split, split + below, part);
            high = low + below;
        } else if (rank - low < below + equal) {
            return pivot;
        } else {
            std::copy(split + length - above, split + length, part + below + equal);
            low += below + equal;
        }
    }
    return values[low];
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
    const bool selectable =
        count <= FEW && std::none_of(values, values + count, [](double v) { return std::isnan(v); });
    const auto value_at = [&](size_t rank) {
        if (!selectable) return value_of_rank(values, count, rank);
        double copy[FEW];
        std::copy(values, values + count, copy);
        return select_rank(copy, count, rank);
    };
    const size_t middle = count / 2;
    const double upper = value_at(middle);
    if (count % 2 == 1) return upper;
    return (value_at(middle - 1) + upper) / 2;
}

}  // namespace orvelune
