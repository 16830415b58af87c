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

// The plans FFTW_PATIENT found for the pitch track's transforms, forward and
// inverse, of 256 and 512 points (tools/fftw_wisdom --pitch): near twice as
// fast as estimates, and the same on every run.
constexpr const char* PITCH_WISDOM =
    "(fftw-3.3.10 fftw_wisdom #x458a31c8 #x92381c4c #x4f974889 #xcd46f97e\n"
    "  (fftw_codelet_r2cbIII_2 2 #x10048 #x10048 #x0 #x292250bb #xb98fbec8 #x7aaebe5b #xe89f9bcc)\n"
    "  (fftw_codelet_r2cb_2 2 #x10048 #x10048 #x0 #xfe43a9af #xf5b5cc3a #x76adcd9d #x6535f611)\n"
    "  (fftw_codelet_r2cfII_16 2 #x11048 #x11048 #x0 #x749798e6 #x8ec09f58 #x893a32ed #x591ae03e)\n"
    "  (fftw_codelet_n2fv_16_avx 0 #x11048 #x11048 #x0 #x2c2e09ed #xfeecd5e2 #xce278b47 #x29db17ce)\n"
    "  (fftw_codelet_r2cfII_2 2 #x11048 #x11048 #x0 #x78c29da6 #x74a561e9 #x89ce8aa0 #xdd996bbc)\n"
    "  (fftw_codelet_r2cb_2 2 #x10048 #x10048 #x0 #xa0eeac83 #xffa79a3c #xb7272c8d #x7cde7ea0)\n"
    "  (fftw_codelet_hc2cfdftv_2_avx 0 #x11048 #x11048 #x0 #x4d4b1bfd #x8518ad3f #x36f383f1 #x5a841548)\n"
    "  (fftw_codelet_t2fv_16_avx 0 #x11048 #x11048 #x0 #xcf6061a3 #x568aee5c #x3ed75045 #xd3c2f0a4)\n"
    "  (fftw_codelet_n2bv_16_avx 0 #x10048 #x10048 #x0 #xf08261a7 #x3f3e1668 #x6776b57e #xfe915edd)\n"
    "  (fftw_codelet_r2cf_16 2 #x11048 #x11048 #x0 #xb52a007f #x8b8b972e #xefdd3ff1 #x17df6e11)\n"
    "  (fftw_codelet_r2cf_2 2 #x11048 #x11048 #x0 #x4bf7f8d9 #x64aa2220 #x1d28527a #x056c408f)\n"
    "  (fftw_codelet_t2bv_16_avx 0 #x10048 #x10048 #x0 #x669201c4 #xf84cd538 #x27abeb26 #x117e446f)\n"
    "  (fftw_codelet_n2fv_16_avx 0 #x11048 #x11048 #x0 #xb5a86955 #x68c60db1 #xc0cd4303 #xc6c1dcad)\n"
    "  (fftw_codelet_n2bv_8_avx 0 #x10048 #x10048 #x0 #x693d4289 #x688b31dc #x031750ca #xcb28fcf2)\n"
    "  (fftw_codelet_hc2cbdftv_2_avx 0 #x10048 #x10048 #x0 #x3d146ee7 #x46b0aa22 #x19242285 #x2df0c9fa)\n"
    "  (fftw_codelet_r2cbIII_2 2 #x10048 #x10048 #x0 #xccf5caf4 #x6cb88627 #xa4b724f7 #xb42c28be)\n"
    "  (fftw_codelet_hc2cbdftv_2_avx 0 #x10048 #x10048 #x0 #x7d4b45c9 #x2b09a06e #xd59c4a2c #x6101b406)\n"
    "  (fftw_codelet_hc2cfdftv_16_avx 0 #x11048 #x11048 #x0 #xfee68690 #xad28e91e #x220cee4d #x14ded02f)\n"
    "  (fftw_codelet_t2bv_16_avx 0 #x10048 #x10048 #x0 #x22d1609a #x6e67ff4f #x0f612de2 #x700cc049)\n"
    ")\n";

// Imports the program's wisdom once; whether FFTW took it.
bool import_wisdom() {
    static const bool imported =
        fftw_import_wisdom_from_string(FRAME_WISDOM) != 0 && fftw_import_wisdom_from_string(PITCH_WISDOM) != 0;
    return imported;
}

// A plan from the program's wisdom, else an estimate, made under the
// planner's lock by `plan(flags)`. Only the program's wisdom holds patient
// plans: every other plan made here is an estimate, which FFTW remembers as
// wisdom too.
template <typename Plan>
fftw_plan make_plan(const Plan& plan, bool& from_wisdom) {
    std::lock_guard<std::mutex> lock(planner_mutex);
    fftw_plan made = import_wisdom() ? plan(FFTW_PATIENT | FFTW_WISDOM_ONLY) : nullptr;
    from_wisdom = made != nullptr;
    return made ? made : plan(FFTW_ESTIMATE);
}

// Destroys a plan under the planner's lock and frees its arrays.
void free_transform(fftw_plan& plan, void* in, void* out) {
    if (plan) {
        std::lock_guard<std::mutex> lock(planner_mutex);
        fftw_destroy_plan(plan);
        plan = nullptr;
    }
    fftw_free(in);
    fftw_free(out);
}

}  // namespace

RealFft::RealFft(size_t n) : n_(n), in_(fftw_alloc_real(n)), out_(fftw_alloc_complex(n / 2 + 1)), plan_(nullptr) {
    if (in_ && out_) {
        plan_ = make_plan([&](unsigned flags) { return fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, flags); },
                          from_wisdom_);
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
    free_transform(plan_, in_, out_);
    in_ = nullptr;
    out_ = nullptr;
}

InverseRealFft::InverseRealFft(size_t n)
    : n_(n), in_(fftw_alloc_complex(n / 2 + 1)), out_(fftw_alloc_real(n)), plan_(nullptr) {
    if (in_ && out_) {
        bool from_wisdom = false;
        plan_ = make_plan([&](unsigned flags) { return fftw_plan_dft_c2r_1d(static_cast<int>(n), in_, out_, flags); },
                          from_wisdom);
    }
    if (!plan_) {
        release();
        throw std::runtime_error("cannot prepare an inverse transform of length " + std::to_string(n));
    }
}

InverseRealFft::~InverseRealFft() {
    release();
}

const double* InverseRealFft::execute() {
    fftw_execute(plan_);
    return out_;
}

void InverseRealFft::release() {
    free_transform(plan_, in_, out_);
    in_ = nullptr;
    out_ = nullptr;
}

}  // namespace orvelune
