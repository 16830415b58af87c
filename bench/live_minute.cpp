// Runs the live loop for a while on a private sound server, then prints the
// frames drawn, the resident memory and the processor use:
// live_minute [SECONDS] [room|loud|noise] [history]
//   room   band tones and quiet noise, as a room with music in it (default)
//   loud   a full-scale 528 Hz tone
//   noise  white noise at half scale
//   history  with the band history window open
#include <QApplication>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>

#include "app/live/main.h"
#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "app/widgets/theme.h"
#include "app/widgets/widget_families.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/live/window_geometry.h"
#include "discard_buffer.h"
#include "support/process_usage.h"
#include "support/scratch_dir.h"
#include "support/virtual_room.h"

namespace {

using namespace orvelune;
using testing::processor_seconds;
using testing::resident_kib;

}  // namespace

int main(int argc, char* argv[]) {
    const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
    const std::string sound = argc > 2 ? argv[2] : "room";
    testing::ScratchDir scratch;
    testing::VirtualRoom room;
    if (sound == "loud") {
        room.play_tone(528, 32767, seconds + 20);
    } else if (sound == "noise") {
        room.play_noise(16384, seconds + 20, 3);
    } else {
        std::vector<int16_t> tones;
        const double freqs[] = {396, 528, 741, 432, 963};
        for (int part = 0; part * 6 < seconds + 20; ++part) {
            const std::vector<int16_t> tone = testing::sine_samples(freqs[part % 5], 150, 6);
            tones.insert(tones.end(), tone.begin(), tone.end());
        }
        room.play(tones);
        room.play_noise(20, seconds + 20, 3);
    }

    QApplication application(argc, argv);
    set_dark_green_appearance(application);
    ThemedWindow root;
    const WindowGeometry geometry = main_window_geometry(1920, 1080);
    root.resize(geometry.width, geometry.height);
    AudioVisualizerApp app(&root);
    app.update_all_widgets();
    root.show();
    const bool history = argc > 3 && std::string(argv[3]) == "history";
    if (history) app.show_band_history();

    bench::DiscardBuffer discard;
    std::streambuf* console = std::cout.rdbuf(&discard);
    // The first seconds hold the sound server's start-up work; measure after.
    constexpr int SETTLE_SECONDS = 10;
    double processor_before = 0;
    auto start = std::chrono::steady_clock::now();
    int frames = 0;
    QObject::connect(app.fig, &QCustomPlot::afterReplot, [&] { ++frames; });
    app.start_visualization();
    QTimer::singleShot(SETTLE_SECONDS * 1000, &application, [&] {
        processor_before = processor_seconds();
        start = std::chrono::steady_clock::now();
        frames = 0;
    });
    QTimer::singleShot((SETTLE_SECONDS + seconds) * 1000, &application, [&] {
        app.stop_visualization();
        application.quit();
    });
    application.exec();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = processor_seconds() - processor_before;
    std::cout.rdbuf(console);

    // Taken before the alert file is read back below, which needs memory of its own.
    const double resident_mib = resident_kib() / 1024.0;
    std::cout << "sound: " << sound << (history ? ", band history open" : "") << "\n"
              << "seconds measured (after " << SETTLE_SECONDS << " s): " << wall << "\n"
              << "frames drawn per 10 s: " << 10.0 * frames / wall << " (the sound brings "
              << 10.0 * SAMPLE_RATE / FRAME_SIZE << ")\n"
              << "alert lines written: " << scratch.lines_of(ALERT_LOG_FILE).size() << "\n"
              << "resident memory: " << resident_mib << " MiB\n"
              << "processor use: " << 100.0 * processor / wall << " % of one core\n";
    return 0;
}
