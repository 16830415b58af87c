#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/live/live_tones.h"
#include "core/recording/recording_analysis.h"
#include "core/signal/frame_transform.h"
#include "discard_buffer.h"
#include "support/tones.h"

namespace {

using namespace orvelune;

// Room noise with a 432 Hz and a 528 Hz tone, as 16-bit samples.
std::vector<int16_t> live_frame() {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<double> samples = testing::tone_samples({{432, 60}, {528, 45}}, FRAME_SIZE);
    for (double& sample : samples) sample += noise(random);
    return testing::as_int16(samples);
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

// The live window's tone work on one frame: the tones held now and the
// concert pitch of the last half minute, with half a minute of a chord
// (nine partials) already heard.
void BM_LiveToneSearch(benchmark::State& state) {
    std::vector<testing::Tone> chord;
    for (const double note : {220.0, 277.18, 329.63})
        for (int k = 1; k <= 3; ++k) chord.push_back({k * note, 3000.0 / k});
    FrameTransform transform(FRAME_SIZE);
    transform.transform(testing::tone_frame(chord).data());
    std::vector<double> hann;
    const size_t top = hann_bins_for_tones(FRAME_SIZE, BIN_WIDTH_HZ);
    transform.hann_magnitudes(top, hann);
    LiveTones live;
    while (live.concert_pitch_seconds() < LiveTones::PITCH_SECONDS) {
        live.add_frame(hann, FRAME_SIZE, BIN_WIDTH_HZ, FRAME_SECONDS);
    }
    size_t tones = 0;
    for (auto _ : state) {
        transform.hann_magnitudes(top, hann);
        live.add_frame(hann, FRAME_SIZE, BIN_WIDTH_HZ, FRAME_SECONDS);
        tones = live.tones().size();
        benchmark::DoNotOptimize(live.concert_pitch());
    }
    state.counters["tones"] = double(tones);
}
BENCHMARK(BM_LiveToneSearch)->Unit(benchmark::kMicrosecond);

// Five minutes of two band tones under noise as a 16-bit mono WAV file in
// the temporary directory, made once.
const std::string& recording_file() {
    static const std::string path = [] {
        const std::string name =
            (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/orvelune_bench.wav");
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
        // A second at a time, each tone going on where the last second left it.
        for (uint32_t at = 0; at < samples; at += SAMPLE_RATE) {
            const double seconds = double(at) / SAMPLE_RATE;
            std::vector<double> block = testing::tone_samples(
                {{528, 4000, testing::kTwoPi * 528 * seconds}, {741, 3000, testing::kTwoPi * 741 * seconds}},
                SAMPLE_RATE);
            for (double& sample : block) sample += noise(random);
            std::fwrite(testing::as_int16(block).data(), 2, block.size(), file);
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
