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
    // Whether the plan came from the program's wisdom rather than an estimate.
    bool planned_from_wisdom() const { return from_wisdom_; }
    double* input() { return in_; }
    // Bins 0 .. n/2 of the transform of what input() holds.
    const fftw_complex* execute();

private:
    void release();

    size_t n_;
    double* in_;
    fftw_complex* out_;
    fftw_plan plan_;
    bool from_wisdom_ = false;
};

// The inverse of a real-input transform of length n, unnormalised: n times
// the sequence whose bins 0 .. n/2 input() holds.
class InverseRealFft {
public:
    explicit InverseRealFft(size_t n);
    ~InverseRealFft();
    InverseRealFft(const InverseRealFft&) = delete;
    InverseRealFft& operator=(const InverseRealFft&) = delete;

    size_t size() const { return n_; }
    fftw_complex* input() { return in_; }
    // The n real values; input() is overwritten.
    const double* execute();

private:
    void release();

    size_t n_;
    fftw_complex* in_;
    double* out_;
    fftw_plan plan_;
};

}  // namespace orvelune
