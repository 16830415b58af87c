/*
 * Keeps the latest detected frequencies to spot close repeats, and tests whether a frequency is
 * near a whole multiple of a base.
 */
#include "core/detection/detection_history.h"

#include <algorithm>
#include <cmath>

namespace orvelune {

void RecentDetections::add(double freq) {
    entries_.push_back(freq);
    if (entries_.size() > CAPACITY) entries_.pop_front();
}

bool RecentDetections::is_duplicate(double freq, double tolerance) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](double entry) { return std::abs(entry - freq) < tolerance; });
}

bool is_harmonic(double freq, const std::vector<double>& base_freqs, double tolerance) {
    return std::any_of(base_freqs.begin(), base_freqs.end(), [&](double base) {
        if (base == 0) return false;
        const double ratio = freq / base;
        const double nearest = std::nearbyint(ratio);  // default rounding mode: halves to even
        // With base 100 and tolerance 2, 301 Hz gives ratio 3.01, which is 0.01 off and within
        // 0.02003, so it counts.
        return std::abs(ratio - nearest) <= tolerance / base + 0.00001 * nearest;
    });
}

}  // namespace orvelune
