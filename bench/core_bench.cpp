#include <benchmark/benchmark.h>

#include "discard_buffer.h"

#include <cmath>
#include <ostream>
#include <random>
#include <streambuf>
#include <vector>

#include <cstdio>
#include <cstring>
#include <string>

#include "config.h"
#include "fft_processor.h"
#include "recording_analysis.h"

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

// Five minutes of two band tones under noise as a 16-bit mono WAV file in
// the temporary directory, made once.
const std::string& recording_file() {
    static const std::string path = [] {
        const std::string name = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/orvelune_bench.wav");
        const uint32_t samples = 5 * 60 * SAMPLE_RATE;
        std::FILE* file = std::fopen(name.c_str(), "wb");
        if (!file) return name;
        const auto put32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, file); };
        const auto put16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, file); };
        std::fwrite("RIFF", 1, 4, file);
        put32(36 + samples * 2);
        std::fwrite("WAVEfmt ", 1, 8, file);
        put32(16);
        put16(1);
        put16(1);
        put32(SAMPLE_RATE);
        put32(SAMPLE_RATE * 2);
        put16(2);
        put16(16);
        std::fwrite("data", 1, 4, file);
        put32(samples * 2);
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, 800.0);
        std::vector<int16_t> block(SAMPLE_RATE);
        for (uint32_t at = 0; at < samples; at += uint32_t(block.size())) {
            for (size_t i = 0; i < block.size(); ++i) {
                const double t = double(at + i) / SAMPLE_RATE;
                block[i] = int16_t(std::lround(noise(random) + 4000 * std::sin(2 * kPi * 528 * t) +
                                               3000 * std::sin(2 * kPi * 741 * t)));
            }
            std::fwrite(block.data(), 2, block.size(), file);
        }
        std::fclose(file);
        return name;
    }();
    return path;
}

// A recording's analysis, frames per second, on one thread and on two.
void BM_AnalyzeRecording(benchmark::State& state) {
    AnalysisOptions options;
    options.threads = int(state.range(0));
    options.keep_detections = false;
    const std::string& path = recording_file();
    int64_t frames = 0;
    for (auto _ : state) frames += analyze_recording(path, options).frames;
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnalyzeRecording)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
