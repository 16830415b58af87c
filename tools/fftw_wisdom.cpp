// Prints FFTW wisdom: the plans FFTW_PATIENT finds, out of place, on
// FFTW-aligned arrays. Without arguments, for a real transform of one frame:
// the plan src/core/signal/real_fft.cpp carries as FRAME_WISDOM. With
// --pitch, for the pitch track's transforms, forward and inverse, of 256 and
// 512 points: PITCH_WISDOM there.
#include <fftw3.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool pitch = argc > 1 && std::strcmp(argv[1], "--pitch") == 0;
    const int frame[] = {16384};
    const int small[] = {256, 512};
    const int* sizes = pitch ? small : frame;
    const int count = pitch ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        const int n = sizes[i];
        double* in = fftw_alloc_real(size_t(n));
        fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
        fftw_plan forward = fftw_plan_dft_r2c_1d(n, in, out, FFTW_PATIENT);
        fftw_plan inverse = pitch ? fftw_plan_dft_c2r_1d(n, out, in, FFTW_PATIENT) : nullptr;
        fftw_print_plan(forward);
        std::putchar('\n');
        fftw_destroy_plan(forward);
        if (inverse) fftw_destroy_plan(inverse);
        fftw_free(in);
        fftw_free(out);
    }
    fftw_export_wisdom_to_file(stdout);
}
