// The frame step and the alert panel, offscreen, in the real main window.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "app/live/alert_panel.h"
#include "app/live/main.h"
#include "app/widgets/text_box.h"
#include "app/widgets/theme.h"
#include "app/widgets/widget_families.h"
#include "app/windows/band_history_window.h"
#include "core/detection/config.h"
#include "core/live/window_geometry.h"
#include "discard_buffer.h"
#include "support/tones.h"

namespace {

using namespace orvelune;

// Two band tones that each give one peak above the starting threshold.
std::vector<int16_t> two_peak_frame() {
    return testing::tone_frame({{528, 40}, {741, 40}});
}

struct MainWindow {
    ThemedWindow root;
    std::unique_ptr<AudioVisualizerApp> app;
    MainWindow() {
        const WindowGeometry geometry = main_window_geometry(1920, 1080);
        root.resize(geometry.width, geometry.height);
        app = std::make_unique<AudioVisualizerApp>(&root);
        app->update_all_widgets();
        root.show();
        QApplication::processEvents();
    }
};

void BM_FrameStepTwoPeaks(benchmark::State& state) {
    MainWindow window;
    const std::vector<int16_t> frame = two_peak_frame();
    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    for (auto _ : state) window.app->process_frame(frame);
    std::cout.rdbuf(console);
    state.counters["peaks"] = static_cast<double>(window.app->latest_peaks->size());
}
BENCHMARK(BM_FrameStepTwoPeaks)->Unit(benchmark::kMillisecond);

// The step and then the window's paint pass that shows it: the figure, its
// copy in the panel, the alert panel and the status bar, painted together.
void BM_StepThenWindowPaint(benchmark::State& state) {
    MainWindow window;
    const std::vector<int16_t> frame = two_peak_frame();
    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    for (auto _ : state) {
        window.app->process_frame(frame);
        QApplication::processEvents();
    }
    std::cout.rdbuf(console);
}
BENCHMARK(BM_StepThenWindowPaint)->Unit(benchmark::kMillisecond);

// A full-scale tone after calibration: the waveform runs far past the axes,
// the spectrum leaks across the bands, and every frame brings a few dozen
// alerts, counts and balance lines.
void BM_LoudToneStep(benchmark::State& state) {
    MainWindow window;
    const std::vector<int16_t> frame = testing::tone_frame({{528, 32767}});
    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    window.app->baseline_fft = compute_fft(two_peak_frame(), SAMPLE_RATE).magnitude;
    window.app->calibrated = true;
    for (auto _ : state) window.app->process_frame(frame);
    std::cout.rdbuf(console);
    state.counters["peaks"] = static_cast<double>(window.app->latest_peaks->size());
}
BENCHMARK(BM_LoudToneStep)->Unit(benchmark::kMillisecond);

// What the open band history adds to a frame step: its column and a repaint
// of the whole window, with the span full and scrolling.
void BM_BandHistoryAddAndPaint(benchmark::State& state) {
    MainWindow window;
    const std::vector<int16_t> frame = two_peak_frame();
    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    window.app->process_frame(frame);
    std::cout.rdbuf(console);
    window.app->show_band_history();
    BandHistoryWindow* history = window.app->band_history;
    QApplication::processEvents();
    for (size_t i = 0; i < BandHistoryWindow::TEN_MINUTES_OF_FRAMES; ++i)
        history->add_frame(window.app->session.hann_magnitudes(), frame.size(), *window.app->latest_peaks);
    for (auto _ : state) {
        history->add_frame(window.app->session.hann_magnitudes(), frame.size(), *window.app->latest_peaks);
        history->repaint();
    }
    state.counters["columns"] = double(history->history().columns());
}
BENCHMARK(BM_BandHistoryAddAndPaint)->Unit(benchmark::kMillisecond);

void BM_BandHistoryAddOnly(benchmark::State& state) {
    MainWindow window;
    const std::vector<int16_t> frame = two_peak_frame();
    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    window.app->process_frame(frame);
    std::cout.rdbuf(console);
    BandHistoryWindow history(&window.root);
    const std::vector<DetectedPeak> peaks;
    for (auto _ : state) history.add_frame(window.app->session.hann_magnitudes(), frame.size(), peaks);
}
BENCHMARK(BM_BandHistoryAddOnly)->Unit(benchmark::kMillisecond);

void BM_AlertPanelAppendAfter(benchmark::State& state) {
    QWidget window;
    window.resize(800, 300);
    auto* panel = new TextBox(100, 10, &window);
    panel->resize(780, 280);
    QString lines;
    for (int64_t line = 0; line < state.range(0); ++line) {
        lines += "432 Hz \u2013 Heart Chakra (4th): 433.4 Hz (Mag: 312846)\n";
    }
    panel->append_text(lines);
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        log_alert_to_gui(panel, "528 Hz \u2013 Solar Plexus Chakra (3rd): 527.6 Hz (Mag: 313748)", "yellow");
    }
}
BENCHMARK(BM_AlertPanelAppendAfter)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("PULSE_SERVER", "unix:/nonexistent/orvelune-no-sound-server", 0);
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "orvelune-bench";
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);  // the alert log file goes here
    QApplication application(argc, argv);
    set_dark_green_appearance(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(scratch);
    return 0;
}
