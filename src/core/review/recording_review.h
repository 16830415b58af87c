#pragma once

#include <optional>

#include "core/recording/recording_analysis.h"
#include "core/review/hit_summary.h"
#include "core/review/review.h"
#include "core/review/tuning.h"

namespace orvelune {

// The "Chakra Activation Review" of a recording, composed as Generate Review
// composes it: the band detections as hit counts, no latest peaks, and the
// recording's mean spectrum for the tuning verdict.
Review recording_review(const RecordingAnalysis& analysis);

// Detections per band label, every label in band-table order.
FrequencyCounts recording_hit_counts(const RecordingAnalysis& analysis);

// The tuning verdict of the recording's mean spectrum; absent for a recording
// without a frame.
std::optional<TuningVerdict> recording_tuning(const RecordingAnalysis& analysis);

}  // namespace orvelune
