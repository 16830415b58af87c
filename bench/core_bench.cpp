#include <benchmark/benchmark.h>

#include "discard_buffer.h"

#include <cmath>
#include <ostream>
#include <random>
#include <streambuf>
#include <vector>

#include "config.h"
#include "fft_processor.h"

namespace {

using namespace orvelune;
constexpr double kPi = 3.14159265358979323846;

// Room noise with a 432 Hz and a 528 Hz tone, as 16-bit samples.
std::vector<int16_t> live_frame() {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<int16_t> frame(FRAME_SIZE);
    for (int n = 0; n < FRAME_SIZE; ++n) {
        const double t = double(n) / SAMPLE_RATE;
        const double value = noise(random) + 60 * std::sin(2 * kPi * 432 * t) + 45 * std::sin(2 * kPi * 528 * t);
        frame[n] = static_cast<int16_t>(std::lround(value));
    }
    return frame;
}


void BM_ComputeFftLiveFrame(benchmark::State& state) {
    const std::vector<int16_t> frame = live_frame();
    for (auto _ : state) benchmark::DoNotOptimize(compute_fft(frame, SAMPLE_RATE));
}
BENCHMARK(BM_ComputeFftLiveFrame)->Unit(benchmark::kMicrosecond);

void BM_DetectPeaksLiveSpectrum(benchmark::State& state) {
    const Spectrum spectrum = compute_fft(live_frame(), SAMPLE_RATE);
    bench::DiscardBuffer discard;
    std::ostream out(&discard);
    size_t found = 0;
    for (auto _ : state) {
        const auto peaks = detect_peaks(spectrum.freqs, spectrum.magnitude, 250000, 0.125, true, out);
        found = peaks.size();
        benchmark::DoNotOptimize(peaks.data());
    }
    state.counters["peaks"] = double(found);
}
BENCHMARK(BM_DetectPeaksLiveSpectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
