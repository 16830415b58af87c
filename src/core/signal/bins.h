#pragma once

#include <cmath>
#include <cstddef>

namespace orvelune {

// Bin k of an n-point transform of sound at `sample_rate` stands for
// k * sample_rate / n hertz; these read that both ways.
constexpr double hz_per_bin(double sample_rate, size_t n) {
    return sample_rate / double(n);
}
constexpr double bin_hz(double bin, double bin_width) {
    return bin * bin_width;
}
constexpr double bins_in(double hz, double bin_width) {
    return hz / bin_width;
}
// floor and ceil of bins_in(), written out so that constants can use them.
constexpr long bin_at_or_below(double hz, double bin_width) {
    const double bins = hz / bin_width;
    const long whole = long(bins);
    return double(whole) > bins ? whole - 1 : whole;
}
constexpr long bin_at_or_above(double hz, double bin_width) {
    const double bins = hz / bin_width;
    const long whole = long(bins);
    return double(whole) < bins ? whole + 1 : whole;
}
inline long nearest_bin(double hz, double bin_width) {
    return std::lround(hz / bin_width);
}

}  // namespace orvelune
