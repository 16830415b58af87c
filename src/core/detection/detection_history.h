#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace orvelune {

// The most recent detection frequencies, oldest dropped first.
class RecentDetections {
public:
    static constexpr size_t CAPACITY = 30;

    void add(double freq);
    size_t size() const { return entries_.size(); }
    const std::deque<double>& entries() const { return entries_; }

    // True when some entry lies less than `tolerance` Hz from freq.
    bool is_duplicate(double freq, double tolerance = 3) const;

private:
    std::deque<double> entries_;
};

// True when freq / base lies within tolerance / base + 0.00001 * n of its
// nearest whole number n (halves to even) for some base; zero bases are skipped.
bool is_harmonic(double freq, const std::vector<double>& base_freqs, double tolerance = 2.0);

}  // namespace orvelune
