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
        if (band_of_bin_[i]) band_bins_.push_back(i);
        sorted.push_back(f);
    }
    for (size_t i = 0; i < freqs_.size(); ++i) {
        if (!usable_frequency_[i]) unusable_bins_.push_back(i);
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
    const auto candidate = [&](size_t i) { return m[i] >= threshold && m[i] > 0 && std::isfinite(m[i]); };
    long total = 0;
    if (threshold > 0) {
        // Above a positive threshold every finite value is a candidate but
        // for the few bins without a usable frequency, and only the bins of
        // the bands can match: the frame's other bins are only counted.
        total = long(count_finite_at_least(m, count, threshold));
        for (const size_t i : unusable_bins_) total -= candidate(i);
        for (const size_t i : band_bins_) {
            if (candidate(i)) peaks.push_back({freqs_[i], m[i], band_of_bin_[i]});
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (!candidate(i) || !usable_frequency_[i]) continue;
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
