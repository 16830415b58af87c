/*
 * Bundles the transform, bin frequencies and band search for one frame length and rate, so each
 * frame reuses them.
 */
#include "core/detection/frame_detector.h"

#include <stdexcept>

namespace orvelune {

namespace {

size_t checked_length(size_t n) {
    if (n == 0) throw std::invalid_argument("cannot compute the spectrum of an empty audio buffer");
    return n;
}

}  // namespace

// The members' declaration order matters: transform_ comes first, so an empty length throws before
// any frequency is computed, and freqs_ must be filled before finder_ is built from it.
FrameDetector::FrameDetector(size_t n, double sample_rate)
    : transform_(checked_length(n)),
      sample_rate_(sample_rate),
      freqs_(spectrum_frequencies(n, sample_rate)),
      finder_(freqs_) {}

void FrameDetector::magnitudes(const int16_t* samples, std::vector<double>& magnitudes) {
    transform_.transform(samples);
    transform_.clipped_magnitudes(magnitudes, MAGNITUDE_CLIP);
}

std::vector<DetectedPeak> FrameDetector::detect_peaks(const std::vector<double>& magnitude, double threshold,
                                                      std::ostream& out) const {
    return orvelune::detect_peaks(finder_, freqs_, magnitude, threshold, MATCH_RATE_THRESHOLD, true, out);
}

}  // namespace orvelune
