#pragma once

#include <cmath>

namespace orvelune {

// The concert pitch that note names are read from unless a recording's own
// is known.
inline constexpr double STANDARD_A4_HZ = 440.0;

// How far `freq` lies from `reference`, in cents: 1200 log2(freq / reference).
inline double cents_between(double freq, double reference) {
    return 1200 * std::log2(freq / reference);
}

// The frequency `cents` from `reference`: the inverse of cents_between.
inline double freq_at_cents(double reference, double cents) {
    return reference * std::exp2(cents / 1200);
}

}  // namespace orvelune
