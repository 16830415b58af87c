/*
 * Measures how strongly and how clearly a frame holds each band its peaks fall in, and condenses
 * those readings over many frames into one summary per band. band_evidence turns a frame's peaks
 * and Hann magnitudes into one entry per band, which BandSummaries::add folds into a slot per
 * table row. The row number ties the stages together, so peaks must point into
 * CHAKRA_FREQUENCY_BANDS. Frames must be added in order, since the first and last frame are taken
 * from the order of the calls.
 */
#include "band_summary.h"

#include <algorithm>
#include <cmath>

#include "medians.h"
#include "peak_frequency.h"

namespace orvelune {

namespace {

// Above this a peak stands over a background of exact zeros.
constexpr double HIGHEST_PROMINENCE_DB = 240.0;

BandFrameEvidence read_band(int row, const std::vector<double>& hann, size_t n, double bin_width) {
    const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(row)];
    const double centre = (band.start + band.end) / 2;
    const double tolerance = 0.02 * centre;  // the matching window
    const long top = long(n / 2);
    // Rounding inwards keeps only bins inside the window. With bins 2.69 Hz apart, the row 210 to
    // 220 gives 210.7 to 219.3 Hz, so bins 79 to 81.
    const long first = std::clamp(long(std::ceil((centre - tolerance) / bin_width)), 0L, top);
    const long last = std::clamp(long(std::floor((centre + tolerance) / bin_width)), 0L, top);

    BandFrameEvidence evidence{row, 0, 0.0, std::nullopt, 0.0};
    const std::optional<PeakEstimate> refined = refine_hann_peak(hann, n, first, last, bin_width);
    if (refined) evidence.peak_hz = refined->freq;

    // The peak's bin: the refined maximum's, or the window's largest bin when
    // the window holds only a flank.
    long peak = refined ? std::lround(refined->freq / bin_width) : first;
    if (!refined) {
        for (long k = first; k <= last; ++k) {
            if (hann[k] > hann[peak]) peak = k;
        }
    }
    const long span = std::lround(PROMINENCE_SPAN_HZ / bin_width);
    const long low = std::max(0L, peak - span);
    const long high = std::min(top, peak + span);
    const double level = hann[peak];
    evidence.level = level;
    std::vector<double> levels_around(hann.begin() + low, hann.begin() + high + 1);
    const double around = median_of(levels_around);
    // A silent peak keeps 0 dB, and a zero median takes the cap, so neither reaches the logarithm
    // or the division. A level 100 times the median gives 40 dB.
    if (level > 0) {
        evidence.prominence_db =
            around > 0 ? std::min(20 * std::log10(level / around), HIGHEST_PROMINENCE_DB) : HIGHEST_PROMINENCE_DB;
    }
    return evidence;
}

}  // namespace

int band_row(const FrequencyBand* band) {
    return int(band - CHAKRA_FREQUENCY_BANDS.data());
}

void band_evidence(const std::vector<BandPeak>& peaks, const std::vector<double>& hann_magnitudes, size_t n,
                   double bin_width, std::vector<BandFrameEvidence>& bands) {
    bands.clear();
    for (const BandPeak& peak : peaks) {
        const int row = band_row(peak.band);
        auto found = std::find_if(bands.begin(), bands.end(), [&](const auto& e) { return e.band == row; });
        if (found == bands.end()) {
            bands.push_back(read_band(row, hann_magnitudes, n, bin_width));
            // push_back may move the elements, so the iterator is taken afresh.
            found = bands.end() - 1;
        }
        ++found->detections;
    }
}

BandSummaries::BandSummaries() : bands_(CHAKRA_FREQUENCY_BANDS.size()) {
    for (size_t row = 0; row < bands_.size(); ++row) bands_[row].summary.band = int(row);
}

void BandSummaries::add(int64_t frame, const std::vector<BandFrameEvidence>& evidence) {
    for (const BandFrameEvidence& seen : evidence) {
        Gathered& gathered = bands_[size_t(seen.band)];
        BandSummary& summary = gathered.summary;
        if (summary.frames == 0) summary.first_frame = frame;
        summary.last_frame = frame;
        summary.detections += seen.detections;
        ++summary.frames;
        gathered.prominences.push_back(seen.prominence_db);
        // strongest starts at -1, so a band's first frame supplies peak_hz even at level 0; on a
        // tie the earlier frame stays.
        if (seen.level > gathered.strongest) {
            gathered.strongest = seen.level;
            summary.peak_hz = seen.peak_hz;
        }
    }
}

std::vector<BandSummary> BandSummaries::summaries() const {
    std::vector<BandSummary> detected;
    for (const Gathered& gathered : bands_) {
        if (gathered.summary.frames == 0) continue;
        BandSummary summary = gathered.summary;
        // The median is taken on a copy, so the gathered values stay as they are and more frames
        // can follow.
        std::vector<double> prominences = gathered.prominences;
        summary.prominence_db = median_of(prominences);
        if (summary.peak_hz) {
            const double named = band_centre(CHAKRA_FREQUENCY_BANDS[size_t(summary.band)]);
            if (named > 0) summary.cents = 1200 * std::log2(*summary.peak_hz / named);
        }
        detected.push_back(summary);
    }
    return detected;
}

}  // namespace orvelune
