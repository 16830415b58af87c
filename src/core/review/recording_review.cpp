/*
 * Feeds a recording's analysis into the review composer, leaving the latest peaks unset so that
 * the shares come from hit counts.
 */
#include "core/review/recording_review.h"

#include <sstream>

namespace orvelune {

Review recording_review(const RecordingAnalysis& analysis) {
    ReviewInputs inputs;
    inputs.frequency_counts = analysis.hit_counts();
    // Without frames the spectrum stays absent, and the review carries no tuning verdict.
    if (analysis.frames > 0) {
        inputs.latest_fft_freqs = analysis.freqs;
        inputs.latest_fft_mags = analysis.mean_spectrum;
    }
    std::ostringstream unused;
    return compose_review(inputs, unused);
}

}  // namespace orvelune
