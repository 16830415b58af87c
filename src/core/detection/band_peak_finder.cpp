/*
 * Finds the strongest band peaks of a spectrum and the share of its strong bins they make up. The
 * constructor matches the frequencies to bands once and keeps just the bins that can be peaks or
 * be hidden by one. Each search counts all strong bins in one pass, then walks the kept ones and
 * corrects the count; find adds the match-rate gate. Searches change only the caller's result, so
 * concurrent ones need separate results.
 */
#include "core/detection/band_peak_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/detection/alert_system.h"
#include "core/util/widest_vectors.h"

namespace orvelune {

namespace {

bool usable_freq(double f) {
    return std::isfinite(f) && f > 0;
}

// Strictly less: bins exactly 2 Hz apart do not hide each other.
bool near(double a, double b) {
    return std::abs(a - b) < PEAK_SKIP_RADIUS_HZ;
}

// How many of `values` lie in least .. largest (neither bound NaN).
WIDEST_VECTORS long count_between(const double* values, size_t count, double least, double largest) {
    // Joining the tests with & rather than && keeps the loop free of branches, which suits vector
    // instructions; a NaN fails both tests.
    long within = 0;
    for (size_t i = 0; i < count; ++i) within += long(values[i] >= least) & long(values[i] <= largest);
    return within;
}

}  // namespace

BandPeakFinder::BandPeakFinder(const std::vector<double>& freqs) : bins_(freqs.size()) {
    // The bins a band matches, and every bin that could lie near one of them.
    const BandReach reach = band_match_reach();
    // Twice the radius is a deliberately loose margin; near() makes the exact decision below.
    const double low = reach.low - 2 * PEAK_SKIP_RADIUS_HZ;
    const double high = reach.high + 2 * PEAK_SKIP_RADIUS_HZ;
    std::vector<Bin> nearby;
    std::vector<double> band_freqs;
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double f = freqs[i];
        if (!usable_freq(f)) {
            // Indices go in ascending, which the binary search in search() needs.
            unusable_bins_.push_back(i);
            continue;
        }
        if (f < low || f > high) continue;
        const FrequencyBand* band = match_frequency_to_band(f);
        nearby.push_back({i, f, band});
        if (band) band_freqs.push_back(f);
    }
    std::sort(band_freqs.begin(), band_freqs.end());
    for (const Bin& bin : nearby) {
        auto other = std::lower_bound(band_freqs.begin(), band_freqs.end(), bin.freq - 2 * PEAK_SKIP_RADIUS_HZ);
        bool beside_band = false;
        for (; !beside_band && other != band_freqs.end() && *other <= bin.freq + 2 * PEAK_SKIP_RADIUS_HZ; ++other) {
            beside_band = near(bin.freq, *other);
        }
        if (bin.band || beside_band) walked_.push_back(bin);
    }
}

void BandPeakFinder::search(const std::vector<double>& magnitude, double threshold, BandPeakSearch& found) const {
    found.peaks.clear();
    found.matched = found.total = 0;
    found.rate = 0.0;
    found.usable = false;
    if (bins_ == 0 || magnitude.empty()) return;
    if (magnitude.size() != bins_) {
        throw std::invalid_argument("detect_peaks: " + std::to_string(bins_) + " frequencies but " +
                                    std::to_string(magnitude.size()) + " magnitudes");
    }

    // At or above the threshold, above zero and finite.
    const double least = std::max(threshold, std::numeric_limits<double>::denorm_min());
    constexpr double largest = std::numeric_limits<double>::max();
    const auto strong = [least](double m) { return m >= least && m <= largest; };
    long counted = count_between(magnitude.data(), magnitude.size(), least, largest);
    for (const size_t i : unusable_bins_) counted -= strong(magnitude[i]);

    std::vector<BandPeak>& walk = found.peaks;
    for (const Bin& bin : walked_) {
        if (strong(magnitude[bin.index])) walk.push_back({bin.freq, magnitude[bin.index], bin.band});
    }
    // Stable, because walked_ is in bin order and equal magnitudes must keep it.
    std::stable_sort(walk.begin(), walk.end(), [](const BandPeak& a, const BandPeak& b) { return a.mag > b.mag; });
    // The peaks taken move to the front as the walk goes on.
    size_t taken = 0;
    // With bins at 431 to 434 Hz and 432 strongest, 432 is taken, 431 and 433 leave the count, and
    // 434 is taken too: matched 2, total 2. Writing in place is fine since taken never exceeds i.
    for (size_t i = 0; i < walk.size(); ++i) {
        const BandPeak bin = walk[i];
        if (std::any_of(walk.begin(), walk.begin() + long(taken),
                        [&](const BandPeak& peak) { return near(bin.freq, peak.freq); })) {
            --counted;
        } else if (bin.band) {
            walk[taken++] = bin;
        }
    }
    walk.resize(taken);

    found.matched = int(taken);
    found.total = int(counted);
    found.rate = (found.total == 0 || found.matched == 0) ? 0.0 : double(found.matched) / found.total;
    found.usable = found.total > 0;
    // With nothing counted, a bin below the threshold can still make the spectrum usable.
    for (size_t i = 0; !found.usable && i < bins_; ++i) {
        found.usable = magnitude[i] > 0 && magnitude[i] <= largest &&
                       !std::binary_search(unusable_bins_.begin(), unusable_bins_.end(), i);
    }
}

void BandPeakFinder::find(const std::vector<double>& magnitude, double threshold, BandPeakSearch& found,
                          double match_rate_threshold) const {
    search(magnitude, threshold, found);
    // One match in 8 gives 0.125 and passes the default gate, one in 9 does not; matched, total
    // and rate survive the clearing.
    if (!found.usable || found.rate < match_rate_threshold) found.peaks.clear();
}

}  // namespace orvelune
