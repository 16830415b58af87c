#pragma once

#include "core/recording/recording_analysis.h"
#include "core/review/review.h"

namespace orvelune {

// The "Chakra Activation Review" of a recording, composed as Generate Review
// composes it: the band detections as hit counts, no latest peaks, and the
// recording's mean spectrum for the tuning verdict.
Review recording_review(const RecordingAnalysis& analysis);

}  // namespace orvelune
