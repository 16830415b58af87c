#include "frame_peak_finder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "alert_system.h"
#include "strong_bins.h"

namespace orvelune {

FramePeakFinder::FramePeakFinder(std::vector<double> freqs)
    : freqs_(std::move(freqs)), band_of_bin_(freqs_.size(), nullptr), usable_frequency_(freqs_.size(), 0) {
    std::vector<double> sorted;
    for (size_t i = 0; i < freqs_.size(); ++i) {
        const double f = freqs_[i];
        if (!std::isfinite(f) || !(f > 0)) continue;
        usable_frequency_[i] = 1;
        band_of_bin_[i] = match_frequency_to_band(f);
        sorted.push_back(f);
    }
    std::sort(sorted.begin(), sorted.end());
    spread_ = true;
    for (size_t i = 1; i < sorted.size(); ++i) spread_ = spread_ && sorted[i] - sorted[i - 1] >= PEAK_SKIP_RADIUS_HZ;
}

void FramePeakFinder::find(const std::vector<double>& magnitude, double threshold, std::vector<BandPeak>& peaks,
                           double match_rate_threshold) const {
    if (!spread_) {
        detect_band_peaks(freqs_, magnitude, threshold, peaks, match_rate_threshold);
        return;
    }
    if (magnitude.size() != freqs_.size()) {
        throw std::invalid_argument("find: " + std::to_string(freqs_.size()) + " frequencies but " +
                                    std::to_string(magnitude.size()) + " magnitudes");
    }
    peaks.clear();
    const double* m = magnitude.data();
    const size_t count = magnitude.size();
    int total = 0;
    // Most blocks hold no strong bin; each is first checked as a whole.
    constexpr size_t kBlock = 256;
    for (size_t block = 0; block < count; block += kBlock) {
        const size_t end = std::min(count, block + kBlock);
        if (count_at_least(m + block, end - block, threshold) == 0) continue;
        for (size_t i = block; i < end; ++i) {
            if (!(m[i] >= threshold) || !(m[i] > 0) || !std::isfinite(m[i]) || !usable_frequency_[i]) continue;
            ++total;
            if (band_of_bin_[i]) peaks.push_back({freqs_[i], m[i], band_of_bin_[i]});
        }
    }
    const int matched = int(peaks.size());
    const double rate = (total == 0 || matched == 0) ? 0.0 : double(matched) / total;
    if (matched == 0 || rate < match_rate_threshold) {
        peaks.clear();
        return;
    }
    std::stable_sort(peaks.begin(), peaks.end(), [](const BandPeak& a, const BandPeak& b) { return a.mag > b.mag; });
}

}  // namespace orvelune
