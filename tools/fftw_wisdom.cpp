// Prints FFTW wisdom for the frame transform: the plan FFTW_PATIENT finds for
// a real transform of one frame, out of place, on FFTW-aligned arrays. Its
// output is the plan src/core/signal/real_fft.cpp carries.
#include <fftw3.h>

#include <cstdio>

int main() {
    constexpr int n = 16384;
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_PATIENT);
    fftw_export_wisdom_to_file(stdout);
    fftw_print_plan(plan);
    std::putchar('\n');
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
}
