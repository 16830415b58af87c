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

// The equal-tempered note nearest `freq`, in semitones from A4 = `a4_hz`.
inline int nearest_semitone(double freq, double a4_hz) {
    return int(std::lround(cents_between(freq, a4_hz) / 100.0));
}

}  // namespace orvelune
