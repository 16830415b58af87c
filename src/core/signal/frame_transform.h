#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/signal/real_fft.h"

namespace orvelune {

// Magnitude of one transform bin, clipped to `clip`: with detection's clip,
// what every spectrum that detection sees holds.
inline double clipped_magnitude(double re, double im, double clip) {
    const double magnitude = std::sqrt(re * re + im * im);
    return magnitude < clip ? magnitude : clip;
}

// A sine of amplitude A on bin k of a Hann-windowed n-point transform gives
// that bin A * n / 4: half of the window's mean gain, 1/2, times n. Its
// amplitude from the bin's magnitude, and the other way round.
inline double hann_sine_amplitude(double magnitude, size_t n) {
    return 4 * magnitude / double(n);
}
inline double hann_sine_magnitude(double amplitude, size_t n) {
    return amplitude * double(n) / 4;
}

// One transform of a frame, read two ways: the clipped magnitudes that
// detection sees (bit for bit those of compute_fft) and the magnitudes of the
// Hann-windowed frame, which come from the same bins since the periodic Hann
// window's transform has three taps: H[k] = X[k]/2 - (X[k-1] + X[k+1])/4.
// One object serves one thread.
class FrameTransform {
public:
    explicit FrameTransform(size_t n);

    size_t size() const { return fft_.size(); }
    void transform(const int16_t* samples);
    // Bins 0 .. n/2 - 1, clipped to `clip` (detection's: as compute_fft
    // gives them).
    void clipped_magnitudes(std::vector<double>& magnitudes, double clip) const;
    // The same, each also added into sum[k] (n/2 of them), in one pass.
    void clipped_magnitudes(std::vector<double>& magnitudes, double clip, std::vector<double>& sum) const;
    // Bin k's magnitude, unclipped (k <= n/2).
    double magnitude(size_t k) const { return std::hypot(bins_[k][0], bins_[k][1]); }
    // Bins 0 .. last of the Hann-windowed frame into a vector of n/2 + 1
    // (bins past `last` are left as they were).
    void hann_magnitudes(size_t last, std::vector<double>& magnitudes) const;

private:
    RealFft fft_;
    const fftw_complex* bins_ = nullptr;
};

}  // namespace orvelune
