#pragma once

#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "core/detection/band_peak_finder.h"
#include "core/detection/config.h"
#include "core/signal/frame_transform.h"
#include "core/util/diagnostics.h"

namespace orvelune {

inline constexpr double MAGNITUDE_CLIP = 500000.0;

// One-sided magnitude spectrum: bins k = 0 .. floor(N/2) - 1 of the
// unnormalised DFT of an N-sample frame, frequency k * w with
// w = 1 / (N * (1 / sample_rate)), magnitude |X[k]| clipped to MAGNITUDE_CLIP.
struct Spectrum {
    std::vector<double> freqs;
    std::vector<double> magnitude;
};

// The frequencies of the kept bins of an n-sample frame: k * w.
std::vector<double> spectrum_frequencies(size_t n, double sample_rate = SAMPLE_RATE);

// Rectangular window, no mean removal, any length N >= 1.
// Throws std::invalid_argument for an empty buffer.
Spectrum compute_fft(const std::vector<double>& audio_buffer, double sample_rate = SAMPLE_RATE);
Spectrum compute_fft(const std::vector<int16_t>& audio_buffer, double sample_rate = SAMPLE_RATE);

struct DetectedPeak {
    double freq;
    double mag;
    std::string label;
    std::string color;

    bool operator==(const DetectedPeak& other) const {
        return freq == other.freq && mag == other.mag && label == other.label && color == other.color;
    }
};

// Magnitude of one transform bin as the spectrum keeps it: |X| clipped to
// MAGNITUDE_CLIP. Every spectrum that detection sees is made with this.
inline double clipped_magnitude(double re, double im) {
    return clipped_magnitude(re, im, MAGNITUDE_CLIP);
}

// Bins with magnitude >= threshold that match a band, strongest first (equal
// magnitudes in input order). Empty when fewer than match_rate_threshold of the
// counted candidates found a band. Diagnostic lines go to `out`; the final
// "peaks:" line is written whenever the result is not gated, debug or not.
std::vector<DetectedPeak> detect_peaks(const std::vector<double>& freqs, const std::vector<double>& magnitude,
                                       double threshold = 200000, double match_rate_threshold = MATCH_RATE_THRESHOLD,
                                       bool debug = true, std::ostream& out = diagnostics());
// The same with a band search made for `freqs` and kept across frames.
std::vector<DetectedPeak> detect_peaks(const BandPeakFinder& finder, const std::vector<double>& freqs,
                                       const std::vector<double>& magnitude, double threshold,
                                       double match_rate_threshold, bool debug, std::ostream& out);

}  // namespace orvelune
