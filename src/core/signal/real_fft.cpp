#include "core/signal/real_fft.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace orvelune {

namespace {

std::mutex planner_mutex;

// The plan FFTW_PATIENT found for one frame (tools/fftw_wisdom): about a third
// faster than what FFTW_ESTIMATE picks, and, unlike planning by measurement,
// the same plan on every run, so every transform of a frame gives the same
// bits wherever it is made. On a processor or an FFTW build it does not fit,
// FFTW refuses it and plans by estimate as before.
constexpr const char* FRAME_WISDOM =
    "(fftw-3.3.10 fftw_wisdom #x458a31c8 #x92381c4c #x4f974889 #xcd46f97e\n"
    "  (fftw_codelet_r2cf_8 2 #x11048 #x11048 #x0 #xf5e39dc8 #x4fb1cb4b #xd4a0b00e #x7a7661fa)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #x5319237d #x73c100df #x43f5d9dd #x5998efc2)\n"
    "  (fftw_codelet_r2cfII_8 2 #x11048 #x11048 #x0 #x9e3baa1e #xf322440b #xd09b1303 #x18fbbabf)\n"
    "  (fftw_codelet_n2fv_8_avx 0 #x11048 #x11048 #x0 #x95efe1fc #x9935218b #x5bb00302 #x9b76188e)\n"
    "  (fftw_codelet_t2fv_64_avx 0 #x11048 #x11048 #x0 #x0b22b2a8 #x28986390 #x80128b0e #xa779360d)\n"
    "  (fftw_dft_vrank_geq1_register 0 #x11048 #x11048 #x0 #xd7bce8ba #xcab93e2f #x27a2dc1c #x8109acec)\n"
    "  (fftw_codelet_t2fv_4_avx 0 #x11048 #x11048 #x0 #x2b623273 #xb8063042 #x8d774f73 #x751e7cae)\n"
    "  (fftw_codelet_hc2cfdftv_8_avx 0 #x11048 #x11048 #x0 #x05f054e7 #xb7f76325 #x60f16f37 #xf4ada139)\n"
    ")\n";

}  // namespace

RealFft::RealFft(size_t n) : n_(n), in_(fftw_alloc_real(n)), out_(fftw_alloc_complex(n / 2 + 1)), plan_(nullptr) {
    if (in_ && out_) {
        std::lock_guard<std::mutex> lock(planner_mutex);
        static const bool imported = fftw_import_wisdom_from_string(FRAME_WISDOM) != 0;
        // Only the program's wisdom holds patient plans: every other plan
        // made here is an estimate, which FFTW remembers as wisdom too.
        if (imported) plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_PATIENT | FFTW_WISDOM_ONLY);
        from_wisdom_ = plan_ != nullptr;
        if (!plan_) plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_ESTIMATE);
    }
    if (!plan_) {
        release();
        throw std::runtime_error("cannot prepare a transform of length " + std::to_string(n));
    }
}

RealFft::~RealFft() {
    release();
}

const fftw_complex* RealFft::execute() {
    fftw_execute(plan_);
    return out_;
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
