/*
 * Finds the band peaks of one spectrum after another over a fixed set of frequencies. The
 * constructor looks up the bands and decides once whether the bins lie far enough apart for a
 * short pass over the band bins. find counts the strong bins and leaves the rest to find_counted,
 * which makes that pass or hands the frame to detect_band_peaks. A search only reads the members
 * and writes to the caller's vector.
 */
#include "frame_peak_finder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "alert_system.h"
#include "strong_bins.h"

namespace orvelune {

FramePeakFinder::FramePeakFinder(std::vector<double> freqs) : freqs_(std::move(freqs)) {
    std::vector<double> sorted;
    for (size_t i = 0; i < freqs_.size(); ++i) {
        const double f = freqs_[i];
        if (!std::isfinite(f) || !(f > 0)) {
            // Remembered because a strong magnitude here is part of the caller's count and has to
            // be taken out again.
            unusable_bins_.push_back(i);
            continue;
        }
        if (const FrequencyBand* band = match_frequency_to_band(f)) band_bins_.push_back({i, band});
        sorted.push_back(f);
    }
    // Once sorted, the closest pair is adjacent, so comparing neighbours covers all pairs,
    // whatever order the bins came in.
    std::sort(sorted.begin(), sorted.end());
    spread_ = true;
    for (size_t i = 1; i < sorted.size(); ++i) spread_ = spread_ && sorted[i] - sorted[i - 1] >= PEAK_SKIP_RADIUS_HZ;
}

void FramePeakFinder::find(const std::vector<double>& magnitude, double threshold, std::vector<BandPeak>& peaks,
                           double match_rate_threshold) const {
    find_counted(magnitude, threshold, count_finite_at_least(magnitude.data(), magnitude.size(), threshold), peaks,
                 match_rate_threshold);
}

void FramePeakFinder::find_counted(const std::vector<double>& magnitude, double threshold, size_t strong_bins,
                                   std::vector<BandPeak>& peaks, double match_rate_threshold) const {
    // Only above a positive threshold is every finite value a candidate.
    if (!spread_ || !(threshold > 0)) {
        detect_band_peaks(freqs_, magnitude, threshold, peaks, match_rate_threshold);
        return;
    }
    // The indices below go through a raw pointer, so the sizes must agree first.
    if (magnitude.size() != freqs_.size()) {
        throw std::invalid_argument("find: " + std::to_string(freqs_.size()) + " frequencies but " +
                                    std::to_string(magnitude.size()) + " magnitudes");
    }
    peaks.clear();
    const double* m = magnitude.data();
    const auto candidate = [&](size_t i) { return m[i] >= threshold && std::isfinite(m[i]); };
    // Every finite value above the threshold counts but for the few bins
    // without a usable frequency, and only the bins of the bands can match:
    // the frame's other bins are only counted.
    long total = long(strong_bins);
    // With 20 strong bins, one of them at 0 Hz, the total is 19; 3 strong band bins then give a
    // rate of about 0.158. strong_bins must come from this magnitude and threshold.
    for (const size_t i : unusable_bins_) total -= candidate(i);
    for (const BandBin& bin : band_bins_) {
        if (candidate(bin.index)) peaks.push_back({freqs_[bin.index], m[bin.index], bin.band});
    }
    const int matched = int(peaks.size());
    const double rate = (total == 0 || matched == 0) ? 0.0 : double(matched) / total;
    if (matched == 0 || rate < match_rate_threshold) {
        peaks.clear();
        return;
    }
    // band_bins_ runs in bin order, so equal magnitudes stay in that order.
    std::stable_sort(peaks.begin(), peaks.end(), [](const BandPeak& a, const BandPeak& b) { return a.mag > b.mag; });
}

}  // namespace orvelune
