/*
 * Runs real-input FFTW transforms of one fixed length. The constructor allocates buffers and makes
 * a plan, execute runs it, and release undoes both. Each execute writes to the same output buffer,
 * so a result lasts only until the next call.
 */
#include "real_fft.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace orvelune {

namespace {
std::mutex planner_mutex;
}  // namespace

RealFft::RealFft(size_t n) : n_(n), in_(fftw_alloc_real(n)), out_(fftw_alloc_complex(n / 2 + 1)), plan_(nullptr) {
    if (in_ && out_) {
        std::lock_guard<std::mutex> lock(planner_mutex);
        plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_ESTIMATE);
    }
    if (!plan_) {
        // A constructor that throws never reaches the destructor, so whatever was allocated is
        // freed here.
        release();
        throw std::runtime_error("cannot prepare a transform of length " + std::to_string(n));
    }
}

RealFft::~RealFft() { release(); }

const fftw_complex* RealFft::execute() {
    fftw_execute(plan_);
    return out_;
}

const fftw_complex* RealFft::execute(double* samples) {
    // FFTW requires such an array to match the alignment the plan was made with.
    fftw_execute_dft_r2c(plan_, samples, out_);
    return out_;
}

void FftwSamples::reserve(size_t count) {
    // Never shrinks; growing makes earlier data() pointers invalid.
    if (count <= capacity_) return;
    fftw_free(data_);
    data_ = fftw_alloc_real(count);
    if (!data_) throw std::bad_alloc();
    capacity_ = count;
}

void RealFft::release() {
    if (plan_) {
        std::lock_guard<std::mutex> lock(planner_mutex);
        fftw_destroy_plan(plan_);
        plan_ = nullptr;
    }
    fftw_free(in_);
    fftw_free(out_);
    in_ = nullptr;
    out_ = nullptr;
}

}  // namespace orvelune
