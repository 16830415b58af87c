#pragma once

#include <fftw3.h>

#include <cstddef>

namespace orvelune {

// A real-input FFTW plan of one length with its own aligned buffers. Plans are
// made and destroyed under one lock, since FFTW's planner is not thread-safe;
// executing a plan needs no lock beyond the owner's own.
class RealFft {
public:
    explicit RealFft(size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    size_t size() const { return n_; }
    double* input() { return in_; }
    // Bins 0 .. n/2 of the transform of what input() holds.
    const fftw_complex* execute();
    // The same transform of n samples elsewhere, aligned as FFTW allocates
    // (FftwSamples): the same plan, so the same result to the last bit.
    const fftw_complex* execute(double* samples);

private:
    void release();

    size_t n_;
    double* in_;
    fftw_complex* out_;
    fftw_plan plan_;
};

// Samples in memory aligned as FFTW allocates it, so that a plan can run on
// them where they lie.
class FftwSamples {
public:
    FftwSamples() = default;
    ~FftwSamples() { fftw_free(data_); }
    FftwSamples(const FftwSamples&) = delete;
    FftwSamples& operator=(const FftwSamples&) = delete;

    // Room for `count` samples; what was there before is not kept.
    void reserve(size_t count);
    double* data() { return data_; }
    size_t capacity() const { return capacity_; }

private:
    double* data_ = nullptr;
    size_t capacity_ = 0;
};

}  // namespace orvelune
