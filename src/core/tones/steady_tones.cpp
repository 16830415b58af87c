/*
 * Picks steady tones out of Hann-windowed spectra and gathers them over a recording. For each
 * frame, find_tone_peaks runs its tests from cheap to costly and places the surviving peaks
 * between bins. SteadyToneTracker::add then joins each peak to a track of nearly the same
 * frequency or opens a new one. tones() reduces the tracks heard long enough to medians and
 * matches each to a band through tone_band. Frames should reach add in rising order, because the
 * pruning of lone peaks compares frame numbers.
 */
#include "core/tones/steady_tones.h"

#include <algorithm>
#include <cmath>

#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/signal/bins.h"
#include "core/tones/concert_pitch.h"
#include "core/tones/named_band.h"
#include "core/tones/peak_estimate.h"
#include "core/tones/pitch.h"
#include "core/util/medians.h"

namespace orvelune {

namespace {

// Above this a peak stands over a background of exact zeros.
constexpr double HIGHEST_PROMINENCE_DB = 240.0;
// A peak heard once and not again within this many frames is forgotten:
// a tone that sounds in a tenth of the frames comes back much sooner.
constexpr int64_t LONE_PEAK_FRAMES = 256;

// The bins around a peak whose median its prominence is measured against.
struct ProminenceSpan {
    long low;
    long high;
};
// Both ends are inclusive and clipped to 0 .. top, so near an edge the span becomes lopsided
// instead of shifting.
ProminenceSpan prominence_span(long peak, long top, double bin_width) {
    const long span = nearest_bin(PROMINENCE_SPAN_HZ, bin_width);
    return {std::max(0L, peak - span), std::min(top, peak + span)};
}

// Whether prominence_db() could reach `db` (> 0): false only where the
// median of the span surely lies above what that takes.
bool may_reach_prominence(const std::vector<double>& hann, long peak, long top, double bin_width, double db) {
    const ProminenceSpan around = prominence_span(peak, top, bin_width);
    const double level = hann[size_t(peak)];
    if (!(level > 0)) return false;
    // For 20 dB the ratio is 10, so a peak of level 50 needs a median of about 5 or less.
    const double highest_median = highest_median_under(level, std::pow(10.0, db / 20));
    return !median_surely_above(hann.data() + around.low, size_t(around.high - around.low + 1), highest_median);
}

}  // namespace

// `around` is scratch space, overwritten on each call so that a caller's loop can reuse its
// storage. A zero median would make the ratio infinite, hence the cap.
double prominence_db(const std::vector<double>& hann, long peak, long top, double bin_width,
                     std::vector<double>& around) {
    const ProminenceSpan span = prominence_span(peak, top, bin_width);
    const double level = hann[size_t(peak)];
    if (!(level > 0)) return 0.0;
    around.assign(hann.begin() + span.low, hann.begin() + span.high + 1);
    const double median = median_of(around);
    return median > 0 ? std::min(20 * std::log10(level / median), HIGHEST_PROMINENCE_DB) : HIGHEST_PROMINENCE_DB;
}

// Leaves room above top_hz for the upper half of a peak's prominence span, plus eight bins of
// margin, without passing n/2.
size_t hann_bins_reaching(size_t n, double bin_width, double top_hz) {
    const size_t around_top = size_t(bin_at_or_below(PROMINENCE_SPAN_HZ, bin_width)) + 8;
    return std::min(n / 2, size_t(bin_at_or_above(top_hz, bin_width)) + around_top);
}

size_t hann_bins_for_tones(size_t n, double bin_width) {
    return hann_bins_reaching(n, bin_width, std::max(PARTIAL_HIGH_HZ, BANDS_TOP_HZ));
}

void find_tone_peaks(const std::vector<double>& hann, size_t n, double bin_width, std::vector<TonePeak>& peaks) {
    peaks.clear();
    const long top = long(n / 2);
    // The shape test reads three bins to either side of k, so the range keeps that distance from
    // both ends.
    const long first = std::max(bin_at_or_below(STEADY_LOW_HZ, bin_width), long(SHAPE_DISTANCE_BINS));
    const long last = std::min(bin_at_or_above(BANDS_TOP_HZ, bin_width), top - SHAPE_DISTANCE_BINS);
    // Magnitudes must run through bin n/2; a shorter vector yields no peaks.
    if (first > last || long(hann.size()) <= top) return;
    const double quietest = quietest_hann_level(n);
    std::vector<double> around;
    for (long k = first; k <= last; ++k) {
        if (!shaped_like_a_tone(hann.data(), k, quietest)) continue;
        if (!may_reach_prominence(hann, k, top, bin_width, STEADY_TONE_DB)) continue;
        const double prominence = prominence_db(hann, k, top, bin_width, around);
        if (prominence < STEADY_TONE_DB) continue;
        // Searching from k to k keeps the refinement on this bin. The range is checked again
        // because the bin limits were rounded outwards.
        const std::optional<PeakEstimate> peak = refine_hann_peak(hann, n, k, k, bin_width);
        if (!peak || peak->freq < STEADY_LOW_HZ || peak->freq > BANDS_TOP_HZ) continue;
        peaks.push_back({peak->freq, prominence, peak->amplitude});
    }
}

// Where windows overlap, the smallest distance in cents wins, and a tie keeps the earlier row.
std::optional<ToneBand> tone_band(double freq_hz) {
    std::optional<ToneBand> nearest;
    for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
        const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[row];
        if (!band_window_holds(band, freq_hz)) continue;
        const double cents = cents_between(freq_hz, band_named_hz(band));
        if (!nearest || std::abs(cents) < std::abs(nearest->cents)) nearest = ToneBand{int(row), cents};
    }
    return nearest;
}

SteadyToneTracker::SteadyToneTracker(double bin_width) : half_bin_(bin_width / 2) {}

void SteadyToneTracker::add(int64_t frame, const std::vector<TonePeak>& peaks) {
    for (const TonePeak& peak : peaks) {
        auto nearest = tracks_.end();
        // With 10 Hz bins, a peak at 443 Hz looks at anchors from 438 to 448 and prefers 442 to
        // 439.
        for (auto it = tracks_.lower_bound(peak.freq - half_bin_); it != tracks_.end(); ++it) {
            if (it->first > peak.freq + half_bin_) break;
            if (nearest == tracks_.end() || std::abs(it->first - peak.freq) < std::abs(nearest->first - peak.freq)) {
                nearest = it;
            }
        }
        // The key stays at the track's first frequency, so a track can't drift along with a
        // gliding tone.
        if (nearest == tracks_.end()) nearest = tracks_.emplace(peak.freq, Track{frame, frame, {}, {}, {}}).first;
        Track& track = nearest->second;
        track.last_frame = frame;
        track.freqs.push_back(peak.freq);
        track.prominences.push_back(peak.prominence_db);
        track.amplitudes.push_back(peak.amplitude);
    }
    if (frame >= next_forget_) forget_lone_peaks(frame);
}

// Sweeps are spaced LONE_PEAK_FRAMES apart, so a lone peak may outlive that limit: one from frame
// 1 survives a sweep at 256, since 257 > 256. Tracks with two or more peaks are kept.
void SteadyToneTracker::forget_lone_peaks(int64_t frame) {
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        const bool lone = it->second.freqs.size() == 1 && it->second.last_frame + LONE_PEAK_FRAMES <= frame;
        it = lone ? tracks_.erase(it) : std::next(it);
    }
    next_forget_ = frame + LONE_PEAK_FRAMES;
}

// `frames` is the total the share is taken of: 30 peaks in 200 frames give 0.15. Medians work on
// copies, leaving the tracks as they were for further calls to add.
std::vector<SteadyTone> SteadyToneTracker::tones(int64_t frames) const {
    std::vector<SteadyTone> tones;
    for (const auto& [anchor, track] : tracks_) {
        const long heard = long(track.freqs.size());
        if (heard < MIN_STEADY_FRAMES || double(heard) < MIN_STEADY_SHARE * double(frames)) continue;
        std::vector<double> freqs = track.freqs;
        std::vector<double> prominences = track.prominences;
        SteadyTone tone{
            median_of(freqs),       heard,        track.first_frame, track.last_frame, double(heard) / double(frames),
            median_of(prominences), std::nullopt, std::nullopt};
        std::vector<double> amplitudes = track.amplitudes;
        tone.amplitude = median_of(amplitudes);
        if (const std::optional<ToneBand> band = tone_band(tone.freq_hz)) {
            tone.band = band->band;
            tone.cents = band->cents;
        }
        tones.push_back(tone);
    }
    // Tones heard equally often stay in rising order of their tracks' first frequencies.
    std::stable_sort(tones.begin(), tones.end(),
                     [](const SteadyTone& a, const SteadyTone& b) { return a.frames > b.frames; });
    return tones;
}

}  // namespace orvelune
