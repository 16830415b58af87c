// A long run of the whole program on a virtual display and a virtual
// microphone, with a driver pressing the buttons at random:
//   orvelune_soak MINUTES [SEED]
// It prints what it checked and exits 1 when a check fails.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include "app/live/main.h"
#include "app/live/program.h"
#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "app/widgets/widget_families.h"
#include "app/windows/tuner_window.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "support/event_loop.h"
#include "support/process_usage.h"
#include "support/scratch_dir.h"
#include "support/tones.h"
#include "support/virtual_room.h"

namespace {

using namespace orvelune;
using testing::processor_seconds;
using testing::pump;
using testing::resident_kib;

// Samples per second of the generated sound, used to turn seconds into sample counts.
constexpr double RATE = 44100.0;
// Both the least length of a chunk and the time between two chunks, so a new one is handed over by
// the time the last has played.
constexpr int SOUND_CHUNK_SECONDS = 20;

// Band tones, chords and noise at varying levels, with some silence.
std::vector<int16_t> room_sound(std::mt19937& random, int seconds) {
    const double band_tones[] = {136.1, 172, 215, 285, 396, 417, 432, 528, 741, 777, 888, 963, 999};
    std::vector<int16_t> sound;
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_real_distribution<double> level(20, 400);
    std::uniform_real_distribution<double> length(1.5, 5.0);
    // Both ends of this distribution are included, hence the - 1 to stay inside the array.
    std::uniform_int_distribution<size_t> tone(0, std::size(band_tones) - 1);
    std::normal_distribution<double> noise(0, 1);
    // Whole clips are added until the length is reached, so a 20 s chunk has at least 882000
    // samples and can run over by up to one clip, about 5 s.
    while (sound.size() < seconds * RATE) {
        const int which = kind(random);
        const double amplitude = level(random);
        // Stays empty for kind 3, which gets no tone and consists of the noise added below.
        std::vector<double> freqs;
        if (which == 0) freqs = {band_tones[tone(random)]};
        if (which == 1) freqs = {261.63, 329.63, 392.0};  // a C major chord
        if (which == 2) freqs = {220.0, 277.18, 329.63, 440.0};
        const auto count = static_cast<size_t>(length(random) * RATE);
        std::vector<testing::Tone> tones;
        // The level is shared among the notes, so their sum cannot exceed it: 400 over four notes
        // gives 100 each.
        for (double freq : freqs) tones.push_back({freq, amplitude / double(freqs.size())});
        std::vector<double> samples = testing::tone_samples(tones, count, RATE);
        // Kind 3 is noise with a fifth of the level as its standard deviation, 4 to 80. The tones
        // get a faint noise of 3.
        for (double& sample : samples) sample += which == 3 ? amplitude * 0.2 * noise(random) : 3 * noise(random);
        const std::vector<int16_t> rounded = testing::as_int16(samples);
        sound.insert(sound.end(), rounded.begin(), rounded.end());
    }
    return sound;
}

// Returns the whole lines written since the last call and moves `offset` past them. A missing file
// gives an empty list and leaves `offset` alone.
std::vector<std::string> file_lines_from(std::streamoff& offset) {
    std::ifstream file(ALERT_LOG_FILE);
    if (!file) return {};
    file.seekg(offset);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (file.eof()) break;  // no line end: a partial line, left for the check to see
        lines.push_back(line);
        // Comes after the eof test because tellg gives -1 once the end of the file has been hit.
        offset = file.tellg();
    }
    return lines;
}

struct Checks {
    int failures = 0;
    // Prints the result and goes on after a failure, so one run shows every check. It writes to
    // std::cout, which has to be back on the terminal by then.
    void expect(bool ok, const std::string& what) {
        std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
        failures += !ok;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const double minutes = argc > 1 ? std::stod(argv[1]) : 3;
    // A seed drawn here is printed below, so the same random draws can be asked for again; which
    // step they fall on still depends on timing.
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : std::random_device{}();
    std::cout << "soak: " << minutes << " minutes, seed " << seed << std::endl;

    testing::ScratchDir scratch;
    std::ofstream console_log(scratch.path() / "console.log");
    // Keeps the terminal's buffer for the last line, while std::cout goes to the log file.
    std::ostream report(std::cout.rdbuf());
    std::streambuf* console = std::cout.rdbuf(console_log.rdbuf());  // the program's diagnostics
    testing::VirtualRoom room;
    std::mt19937 random(seed);
    Checks checks;

    run_program(argc, argv, [&](const ProgramWindows& windows) {
        AudioVisualizerApp& app = *windows.app;
        const auto press = [&](const char* key) { registry_widget<QPushButton>(app.widgets, key)->click(); };
        for (QPushButton* button : windows.disclaimer->findChildren<QPushButton*>()) button->click();
        pump(200);

        long frames = 0;
        QElapsedTimer since_frame;
        since_frame.start();
        // Counts replots while this task runs; the quit below is delivered
        // later, and frames still step until then.
        const QMetaObject::Connection counting = QObject::connect(app.fig, &QCustomPlot::afterReplot, app.fig, [&] {
            ++frames;
            // The time since the last replot is what the main loop samples for the longest gap.
            since_frame.restart();
        });

        std::streamoff file_offset = 0;
        long compared_lines = 0;
        long panel_lines = 0;
        bool order_ok = true;
        bool whole_lines = true;
        // In a raw string the \x escapes reach the regex engine, which matches the three UTF-8
        // bytes of the em dash. The whole line must fit, so a cut or merged line fails.
        const std::regex whole(
            R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ALERT: .+ \xE2\x80\x94 \d+\.\d Hz, Magnitude: \d+\.\d)");
        // Captures the name, the frequency and the magnitude for the comparison with the panel.
        const std::regex parts(R"(\] ALERT: (.+) \xE2\x80\x94 (\d+\.\d) Hz, Magnitude: (\d+\.\d))");
        // The panel must hold, in order, one line per file line since the last
        // comparison.
        const auto compare_logs = [&] {
            std::vector<std::string> panel;
            for (const QString& line : app.alert_text->toPlainText().split('\n')) {
                // The panel can hold other text too; only lines of this form count as alerts.
                if (line.contains(" Hz (Mag: ")) panel.push_back(line.toStdString());
            }
            // This moves `file_offset` on, so the panel has to be cleared after each comparison
            // but the last. Otherwise its old lines would be held against new file lines only.
            std::vector<std::string> file = file_lines_from(file_offset);
            panel_lines += static_cast<long>(panel.size());
            // A full panel has let its oldest lines go; the file keeps them all.
            const bool panel_full = app.alert_text->document()->blockCount() >= app.alert_text->maximumBlockCount();
            for (const std::string& line : file) whole_lines = whole_lines && std::regex_match(line, whole);
            compared_lines += static_cast<long>(file.size());
            // Keeps the newest file lines, as many as the panel still shows: with 1200 in the file
            // and 1000 in the panel, the first 200 go.
            if (panel_full && file.size() > panel.size()) file.erase(file.begin(), file.end() - panel.size());
            if (panel.size() != file.size()) order_ok = false;
            for (size_t i = 0; i < file.size() && i < panel.size(); ++i) {
                std::smatch match;
                if (!std::regex_search(file[i], match, parts)) continue;
                const std::string expected_start = match[1].str() + ": " + match[2].str() + " Hz (Mag: ";
                // The 6 skips "(Mag: " itself, and stod stops at the closing bracket.
                const double mag = std::stod(panel[i].substr(panel[i].rfind("(Mag: ") + 6));
                // rfind from position 0 tests whether the line starts with the expected text. A
                // difference of up to 1 is let through, so 312846.2 in the file agrees with 312846
                // in the panel.
                if (panel[i].rfind(expected_start, 0) != 0 || std::abs(mag - std::stod(match[3].str())) > 1) {
                    order_ok = false;
                }
            }
        };

        QElapsedTimer clock;
        clock.start();
        const double processor_before = processor_seconds();
        const qint64 end_ms = static_cast<qint64>(minutes * 60000);
        qint64 next_sound_ms = 0;
        qint64 worst_gap_ms = 0;
        // -1 means not measured yet. A run that ends before the first minute never sets it, and
        // the memory check is left out.
        long rss_first_minute = -1;
        qint64 text_first_minute = 0;
        int most_capture_streams = 0;
        int reviews = 0;
        // The weights stand in the order of the switch cases below and add up to 104. The last
        // one, 49, falls to default, so nearly half of the steps press nothing.
        std::discrete_distribution<int> action({10, 4, 8, 8, 8, 4, 1, 8, 4, 49});
        std::uniform_int_distribution<int> pause(300, 2500);

        // A read that never returns would stop this loop too; the watchdog
        // reports it instead of waiting for ever.
        std::atomic<qint64> heartbeat{0};
        // Atomic because the watchdog thread reads it while the GUI thread writes it.
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            while (!finished) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                if (clock.elapsed() - heartbeat > 15000) {
                    std::cerr << "soak: the GUI thread has not moved for 15 s (seed " << seed << ")" << std::endl;
                    // _Exit runs no destructors or exit handlers, which could wait for the stuck
                    // thread. Status 2 tells a hang from a failed check.
                    std::_Exit(2);
                }
            }
        });
        press("start_btn");  // every run has the live loop going at least once
        while (clock.elapsed() < end_ms) {
            heartbeat = clock.elapsed();
            if (clock.elapsed() >= next_sound_ms) {
                room.play(room_sound(random, SOUND_CHUNK_SECONDS));
                // Counted from the planned time and not from now, so a late step does not push
                // back the chunks after it.
                next_sound_ms += SOUND_CHUNK_SECONDS * 1000;
            }
            switch (action(random)) {
                case 0:
                    press("start_btn");
                    break;
                case 1:
                    press("stop_btn");
                    break;
                case 2:
                    press("calibrate_button");
                    break;
                case 3:
                    press("increase_btn");
                    break;
                case 4:
                    press("decrease_btn");
                    break;
                case 5:
                    // Has to come before the clear, which takes away the panel lines to compare.
                    compare_logs();
                    press("clear_btn");
                    break;
                case 6:
                    press("frequency_generators");
                    break;
                case 7: {
                    press("review_btn");
                    ++reviews;
                    pump(200);
                    for (QWidget* window : QApplication::topLevelWidgets()) {
                        if (window->windowTitle() == "Chakra Activation Review") window->close();
                    }
                    // The driver runs inside the event loop's first task, where
                    // deferred deletions would wait for it to end.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    break;
                }
                case 8:  // the tuner follows the live sound while it is open
                    if (app.tuner && app.tuner->isVisible()) {
                        app.tuner->close();
                    } else {
                        app.show_tuner();
                    }
                    break;
                default:
                    break;
            }
            // Waits in slices of 100 ms so that the heartbeat and the frame gap stay current. A
            // pause is rounded up to whole slices: 301 ms takes four.
            for (int waited = 0, wait = pause(random); waited < wait; waited += 100) {
                pump(100);
                heartbeat = clock.elapsed();
                // Time counts as a gap only while the loop runs with its input open; otherwise the
                // timer starts over, so a stop is not taken for a stall.
                if (app.is_running && app.audio.is_open())
                    worst_gap_ms = std::max(worst_gap_ms, since_frame.elapsed());
                else
                    since_frame.restart();
            }
            most_capture_streams = std::max(most_capture_streams, room.capture_streams());
            // The baseline is taken at the first step after a minute, when start-up memory is
            // already in use. The text size is taken with it, for the check at the end.
            if (rss_first_minute < 0 && clock.elapsed() > 60000) {
                rss_first_minute = resident_kib();
                text_first_minute = app.log_text->toPlainText().size() + app.alert_text->toPlainText().size();
            }
        }
        // Must be set before the join, which would otherwise wait for ever. The join in turn must
        // come before the callback returns, because destroying a joinable std::thread ends the
        // program.
        finished = true;
        watchdog.join();
        // The connected lambda refers to locals of this callback, and frames may still be drawn
        // after it returns.
        QObject::disconnect(counting);
        // Covers the alerts written since the last clear.
        compare_logs();
        // Deletes the closed windows now, so that the count below finds only reviews that really
        // stayed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int open_reviews = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            open_reviews += window->windowTitle() == "Chakra Activation Review";
        }
        const long rss_end = resident_kib();
        const qint64 text_end = app.log_text->toPlainText().size() + app.alert_text->toPlainText().size();

        // The checks below print through std::cout and must reach the terminal.
        std::cout.rdbuf(console);
        const double processor = processor_seconds() - processor_before;
        std::cout << "frames processed: " << frames << "; alert lines: " << compared_lines << " in the file, "
                  << panel_lines << " in the panel; reviews opened and closed: " << reviews
                  << "; processor use: " << 100.0 * processor / (clock.elapsed() / 1000.0) << " % of one core"
                  << std::endl;
        checks.expect(frames > 0 && worst_gap_ms < 3000, "frame steps kept arriving while the loop ran (longest gap " +
                                                             std::to_string(worst_gap_ms) + " ms)");
        checks.expect(order_ok, "every alert file line has its panel line, in the same order");
        checks.expect(whole_lines, "every alert file line is whole");
        checks.expect(most_capture_streams <= 1,
                      "capture streams open at once: at most " + std::to_string(most_capture_streams));
        checks.expect(open_reviews == 0, "closed review windows are gone");
        if (rss_first_minute > 0) {
            const double grown_mib = (rss_end - rss_first_minute) / 1024.0;
            // QString holds two bytes per UTF-16 unit, hence the 2. Growth of 1048576 units is 2
            // MiB and allows 16 + 8 * 2 = 32 MiB of memory. Boxes that shrank after a clear count
            // as no growth.
            const double text_mib = std::max<qint64>(0, text_end - text_first_minute) * 2 / 1048576.0;
            std::cout << "resident memory: " << rss_first_minute / 1024.0 << " MiB at 1 minute, " << rss_end / 1024.0
                      << " MiB at the end; text in the boxes grew by " << text_mib << " MiB" << std::endl;
            // A text document keeps layout and format data beside each
            // character; allow for that and for the allocator's own slack.
            checks.expect(grown_mib <= 16 + 8 * text_mib, "memory grows no faster than the boxes' text");
        }
        QApplication::quit();
    });
    // Repeated for the case that the callback did not get as far as its own restore; `console_log`
    // is destroyed when main returns, and std::cout must not keep its buffer.
    std::cout.rdbuf(console);
    report << (checks.failures ? "soak FAILED" : "soak passed") << std::endl;
    return checks.failures ? 1 : 0;
}
