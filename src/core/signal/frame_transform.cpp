/*
 * Runs a Fourier transform over one frame of 16-bit samples and reads magnitudes from its bins,
 * either clipped or as if a Hann window had been applied. transform() must come first: it stores
 * the bins that the const readers use, so several readings can follow one transform.
 */
#include "core/signal/frame_transform.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/util/widest_vectors.h"

namespace orvelune {

namespace {

WIDEST_VECTORS void widen(const int16_t* samples, double* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = samples[i];
}

WIDEST_VECTORS void clipped_magnitudes_of(const fftw_complex* bins, double* out, size_t count, double clip) {
    for (size_t k = 0; k < count; ++k) out[k] = clipped_magnitude(bins[k][0], bins[k][1], clip);
}

WIDEST_VECTORS void clipped_magnitudes_adding(const fftw_complex* bins, double* out, double* sum, size_t count,
                                              double clip) {
    for (size_t k = 0; k < count; ++k) {
        out[k] = clipped_magnitude(bins[k][0], bins[k][1], clip);
        sum[k] += out[k];
    }
}

// Bins 1 .. last, each with both neighbours inside the kept half.
WIDEST_VECTORS void hann_magnitudes_of(const fftw_complex* bins, double* out, size_t last) {
    // A Hann window in time equals this three-bin mix in frequency, so no second transform is
    // needed. With 8 in bin 0 and 0 elsewhere, bin 1 becomes 0.25 * 8 = 2.
    for (size_t k = 1; k <= last; ++k) {
        const double re = 0.5 * bins[k][0] - 0.25 * (bins[k - 1][0] + bins[k + 1][0]);
        const double im = 0.5 * bins[k][1] - 0.25 * (bins[k - 1][1] + bins[k + 1][1]);
        out[k] = std::sqrt(re * re + im * im);
    }
}

}  // namespace

FrameTransform::FrameTransform(size_t n) : fft_(n) {}

void FrameTransform::transform(const int16_t* samples) {
    widen(samples, fft_.input(), fft_.size());
    bins_ = fft_.execute();
}

void FrameTransform::clipped_magnitudes(std::vector<double>& magnitudes, double clip) const {
    magnitudes.resize(fft_.size() / 2);
    clipped_magnitudes_of(bins_, magnitudes.data(), magnitudes.size(), clip);
}

void FrameTransform::clipped_magnitudes(std::vector<double>& magnitudes, double clip, std::vector<double>& sum) const {
    magnitudes.resize(fft_.size() / 2);
    // The sum is added to and not cleared here, so the caller sizes it to n/2 and zeroes it before
    // the first frame.
    if (sum.size() != magnitudes.size()) throw std::invalid_argument("a sum of another size than the magnitudes");
    clipped_magnitudes_adding(bins_, magnitudes.data(), sum.data(), magnitudes.size(), clip);
}

void FrameTransform::hann_magnitudes(size_t last, std::vector<double>& magnitudes) const {
    const size_t top = fft_.size() / 2;
    magnitudes.resize(top + 1);
    // Below two samples there is no bin 1 to read, and top - 1 would wrap around as unsigned.
    if (top < 1) return;
    // Bin -1 mirrors bin 1 as its complex conjugate, and bin n/2 + 1 mirrors
    // bin n/2 - 1: at bins 0 and n/2 the imaginary parts cancel.
    magnitudes[0] = std::abs(0.5 * bins_[0][0] - 0.5 * bins_[1][0]);
    // Bins between last and top are not computed: they keep what the vector held, or 0 where it
    // just grew.
    hann_magnitudes_of(bins_, magnitudes.data(), std::min(last, top - 1));
    if (last >= top) magnitudes[top] = std::abs(0.5 * bins_[top][0] - 0.5 * bins_[top - 1][0]);
}

}  // namespace orvelune
