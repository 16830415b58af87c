#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/detection/config.h"
#include "core/signal/frame_transform.h"

namespace orvelune {

inline constexpr int PEAK_SEARCH_RADIUS_BINS = 4;

// Off a steady tone's main lobe the Hann window's response falls by 30 dB
// within three bins; noise, sidelobes and the flanks of louder peaks do not
// fall that fast. A tone's peak stands this many times above the bins three
// away on either side.
inline constexpr int SHAPE_DISTANCE_BINS = 3;
inline constexpr double SHAPE_RATIO = 4.0;
// A sine of half a step of 16-bit sound: below it a peak is rounding.
inline constexpr double QUIETEST_AMPLITUDE = 0.5;

// The magnitude a sine of QUIETEST_AMPLITUDE gives a Hann-windowed n-point
// transform on its bin.
inline double quietest_hann_level(size_t n) {
    return hann_sine_magnitude(QUIETEST_AMPLITUDE, n);
}

// Whether bin k of Hann-windowed magnitudes (k - 3 .. k + 3 all present) is
// the peak of a steady tone's main lobe: a local maximum, the first of two
// equal bins, at least `quietest` and SHAPE_RATIO times above the bins three
// away. The test that fails most often comes first.
inline bool shaped_like_a_tone(const double* hann, long k, double quietest) {
    const double m = hann[k];
    return m >= SHAPE_RATIO * std::max(hann[k - SHAPE_DISTANCE_BINS], hann[k + SHAPE_DISTANCE_BINS]) &&
           m > hann[k - 1] && m >= hann[k + 1] && m >= quietest;
}

struct PeakEstimate {
    double freq;       // Hz, between bins
    double amplitude;  // of the sine, in sample units
};

// The strongest local maximum of the Hann-windowed spectrum of the raw frame
// within PEAK_SEARCH_RADIUS_BINS bins of `near_freq`, its frequency placed
// between bins from the ratio of the peak bin to its larger neighbour. The
// clipped detection spectrum is not used, so loud tones read as well as quiet
// ones. Absent for a silent frame, a frame too short to have a peak, or a
// frequency that is not finite, negative or above half the sample rate.
std::optional<PeakEstimate> estimate_peak_near(const std::vector<int16_t>& samples, double near_freq,
                                               double sample_rate = SAMPLE_RATE);
std::optional<PeakEstimate> estimate_peak_near(const std::vector<double>& samples, double near_freq,
                                               double sample_rate = SAMPLE_RATE);

// The strongest local maximum among bins first .. last of the magnitudes of a
// Hann-windowed n-point transform (bins 0 .. n/2), placed between bins as
// estimate_peak_near does. Absent when no local maximum there exceeds `floor`.
std::optional<PeakEstimate> refine_hann_peak(const std::vector<double>& magnitudes, size_t n, long first, long last,
                                             double bin_width, double floor = 0.0);

}  // namespace orvelune
