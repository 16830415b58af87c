/*
 * Feeds a recording's analysis into the review and tuning code, which itself works on plain hit
 * counts and spectra.
 */
#include "core/review/recording_review.h"

#include <sstream>

namespace orvelune {

Review recording_review(const RecordingAnalysis& analysis) {
    ReviewInputs inputs;
    inputs.frequency_counts = recording_hit_counts(analysis);
    // Without a frame the spectrum inputs stay absent rather than empty.
    if (analysis.frames > 0) {
        inputs.latest_fft_freqs = analysis.freqs;
        inputs.latest_fft_mags = analysis.mean_spectrum;
    }
    std::ostringstream unused;
    return compose_review(inputs, unused);
}

FrequencyCounts recording_hit_counts(const RecordingAnalysis& analysis) {
    FrequencyCounts counts;
    // Seeding zeros first sets the table order and keeps bands without detections in the result;
    // the next loop overwrites counts.
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) counts[band.label] = 0;
    for (const BandSummary& summary : analysis.bands) {
        counts[CHAKRA_FREQUENCY_BANDS[size_t(summary.band)].label] = int(summary.detections);
    }
    return counts;
}

std::optional<TuningVerdict> recording_tuning(const RecordingAnalysis& analysis) {
    if (analysis.frames == 0) return std::nullopt;
    return judge_tuning(analysis.freqs, analysis.mean_spectrum);
}

}  // namespace orvelune
