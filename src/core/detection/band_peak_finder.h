#pragma once

#include <vector>

#include "core/detection/config.h"

namespace orvelune {

inline constexpr double PEAK_SKIP_RADIUS_HZ = 2.0;
inline constexpr double MATCH_RATE_THRESHOLD = 0.125;

// A detected peak with its band row rather than the row's texts.
struct BandPeak {
    double freq;
    double mag;
    const FrequencyBand* band;
};

// What the walk over a spectrum's strong bins found, before the match-rate
// gate. `usable` is false when no bin had a finite frequency and magnitude
// above zero.
struct BandPeakSearch {
    std::vector<BandPeak> peaks;
    int matched = 0;
    int total = 0;
    double rate = 0.0;
    bool usable = false;
};

// The search for band peaks in spectra that share one set of bin
// frequencies. Its rule: the strong bins (a finite frequency above zero, a
// finite magnitude at or above the threshold and above zero) are walked
// strongest first, equal magnitudes in bin order; a bin within
// PEAK_SKIP_RADIUS_HZ of a peak already taken is passed over, every other
// one is counted, and taken as a peak when a band matches its frequency.
//
// Only peaks hide bins, and peaks lie in the bands, so only the bins of the
// bands and their close neighbours take part in the walk: they are found once
// here, and every other strong bin is only counted.
class BandPeakFinder {
public:
    explicit BandPeakFinder(const std::vector<double>& freqs);

    // Throws std::invalid_argument when the magnitudes are not one per
    // frequency. Any number of threads may search at once.
    void search(const std::vector<double>& magnitude, double threshold, BandPeakSearch& found) const;

    // The search's peaks, strongest first; none when fewer than
    // match_rate_threshold of the counted bins found a band.
    void find(const std::vector<double>& magnitude, double threshold, BandPeakSearch& found,
              double match_rate_threshold = MATCH_RATE_THRESHOLD) const;

private:
    struct Bin {
        size_t index;
        double freq;
        const FrequencyBand* band;  // nullptr for a neighbour of a band's bin
    };

    size_t bins_;
    std::vector<Bin> walked_;            // in bin order
    std::vector<size_t> unusable_bins_;  // without a finite frequency above zero
};

}  // namespace orvelune
