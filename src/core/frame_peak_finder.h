#pragma once

#include <vector>

#include "fft_processor.h"

namespace orvelune {

// detect_band_peaks for spectra that all share one set of bin frequencies,
// as a recording's frames do. The band of every bin is looked up once, and
// when no two bins lie within PEAK_SKIP_RADIUS_HZ of each other no strong
// bin can hide another: the other strong bins are only counted, and only
// the strong bins of the bands are sorted. The same peaks in the same order,
// without sorting every strong bin of every frame. Closer bins, and a
// threshold not above zero, take detect_band_peaks itself.
class FramePeakFinder {
public:
    explicit FramePeakFinder(std::vector<double> freqs);

    // The frequencies must be those given to the constructor's. Any number
    // of threads may find at once.
    void find(const std::vector<double>& magnitude, double threshold, std::vector<BandPeak>& peaks,
              double match_rate_threshold = 0.125) const;
    // The same, given how many finite magnitudes are at or above the
    // threshold, for a caller that counted them as it made them.
    void find_counted(const std::vector<double>& magnitude, double threshold, size_t strong_bins,
                      std::vector<BandPeak>& peaks, double match_rate_threshold = 0.125) const;

private:
    struct BandBin {
        size_t index;
        const FrequencyBand* band;
    };

    std::vector<double> freqs_;
    std::vector<BandBin> band_bins_;     // the bins that match a band, in order
    std::vector<size_t> unusable_bins_;  // the bins without a usable frequency
    bool spread_ = false;
};

}  // namespace orvelune
