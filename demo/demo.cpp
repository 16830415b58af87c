// A walk through the program on a virtual display with a virtual microphone:
// accept the disclaimer, start, calibrate in silence, play band tones and room
// noise, generate the review; screenshots and texts go to OUTPUT_DIR.
//   orvelune_demo OUTPUT_DIR
// With --main-window FILE.png [--maximized] it only starts, listens to a tone
// for a few seconds and saves the main window, for screenshots at other
// screen sizes.
//   orvelune_demo OUTPUT_DIR --main-window FILE.png [--maximized] [--extras]
// --extras also saves the status bar while calibrating (calibrating.png), the
// pointer's readout on a zoomed spectrum (spectrum_readout.png) and the open
// Input menu (input_menu.png), the last two grabbed from the whole screen.
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include "app/live/main.h"
#include "app/live/program.h"
#include "app/recordings/recording_analyzer.h"
#include "app/widgets/figure.h"
#include "app/widgets/widget_families.h"
#include "app/windows/band_history_window.h"
#include "app/windows/window_chrome.h"
#include "core/detection/alert_system.h"
#include "support/event_loop.h"
#include "support/sound_files.h"
#include "support/virtual_room.h"

namespace {

using namespace orvelune;
using testing::pump;
using testing::pump_until;

// Looks through the buttons at every depth below `window` and clicks the first whose label equals
// `text` exactly. A label that is not found throws, which the handler in main turns into a failed
// run.
void press(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) {
            // click() runs the directly connected slots before it returns, so callers can act on
            // the result at once. On a disabled button it does nothing and press still returns
            // normally.
            button->click();
            return;
        }
    }
    throw std::runtime_error("no button " + text.toStdString());
}

// What the demo says; the program's own console lines go to console.log.
std::ostream* report = &std::cout;

void say(const std::string& line) {
    *report << "[demo] " << line << std::endl;
}

void save(QWidget* window, const std::filesystem::path& file) {
    window->grab().save(QString::fromStdString(file.string()));
    say("screenshot " + file.string());
}

// The lines the alert log file gained from `offset` on.
std::vector<std::string> new_alert_lines(std::streamoff offset) {
    // If the file cannot be opened, the seek and the reads fail too and the list comes back empty.
    std::ifstream file(ALERT_LOG_FILE);
    file.seekg(offset);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Start, a tone and a little noise, and the main window as it then looks.
void save_screen(const std::filesystem::path& file) {
    // Window 0 stands for the whole screen, so popups such as an open menu are in the picture.
    // They are windows of their own, and save() would miss them.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file.string()));
    say("screenshot " + file.string());
}

// Calibration under way, a zoomed spectrum with the pointer's readout, and
// the Input menu.
void save_extras(const ProgramWindows& windows, testing::VirtualRoom& room, const std::filesystem::path& output) {
    AudioVisualizerApp& app = *windows.app;
    app.calibrate_silence();
    // The picture has to be taken while calibration still runs. The wait after it holds back the
    // tone until `calibrated` is set or 45 s have passed.
    pump(4000);
    save(windows.root, output / "calibrating.png");
    pump_until([&] { return app.calibrated; }, 45000);

    // Eight seconds of tone are longer than the pumps below, 4 s in all, so both pictures have
    // live sound to show.
    room.play(testing::sine_samples(528.3, 150, 8));
    pump(2000);
    QCustomPlot* plot = app.fig;
    const QPointF at(app.ax_spectrum->axis(QCPAxis::atBottom)->coordToPixel(528.3),
                     app.ax_spectrum->rect().center().y());
    // Qt counts wheel turns in eighths of a degree, so 120 is one notch of 15 degrees. sendEvent
    // delivers each notch before the next one is made.
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent wheel(at, plot->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot, &wheel);
    }
    pump(1000);
    // The pixel is worked out again because the zoom has changed the axis range; the mapping used
    // for `at` no longer holds. The pointer lands 1.3 Hz below the tone.
    const QPointF near(app.ax_spectrum->axis(QCPAxis::atBottom)->coordToPixel(527.0), at.y());
    QMouseEvent move(QEvent::MouseMove, near, plot->mapToGlobal(near), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(plot, &move);
    pump(500);
    save_screen(output / "spectrum_readout.png");

    QMenu* input = app.chrome.menu_bar->findChild<QMenu*>("input_menu");
    // popup() returns at once, where exec() would block until the menu closed and no picture could
    // be taken. The position is the lower left corner of the menu's title in the bar, in screen
    // coordinates.
    input->popup(
        app.chrome.menu_bar->mapToGlobal(app.chrome.menu_bar->actionGeometry(input->menuAction()).bottomLeft()));
    pump(500);
    save_screen(output / "input_menu.png");
    input->close();
}

void save_main_window(const ProgramWindows& windows, testing::VirtualRoom& room, const std::filesystem::path& file,
                      bool maximized) {
    press(windows.disclaimer, "Accept");
    press(windows.setup, "Close");
    if (maximized) {
        // The available area leaves out panels and docks, so the window gets the space a maximized
        // one would have.
        windows.root->setGeometry(windows.root->screen()->availableGeometry());
        fit_to_available_area(windows.root);
    }
    pump(300);
    press(windows.app->frame, "Start Visualization");
    // Tone and noise both last 6 s and the picture is taken after about 4 s, while they still
    // play.
    room.play(testing::sine_samples(528.0, 150, 6));
    room.play_noise(12, 6, 11);
    pump(4000);
    save(windows.root, file);
}

}  // namespace

int main(int argc, char* argv[]) {
    // Asking for four arguments or more makes sure that argv[3], the picture's name, exists.
    // Without the flag exactly one argument is accepted.
    const bool window_only = argc >= 4 && std::string(argv[2]) == "--main-window";
    if (argc != 2 && !window_only) {
        std::cerr << "usage: orvelune_demo OUTPUT_DIR [--main-window FILE.png [--maximized]]" << std::endl;
        return 2;
    }
    // Made absolute before the working directory changes below. A relative "out" would afterwards
    // mean out/out.
    const std::filesystem::path output = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(output);
    std::filesystem::current_path(output);  // the alert log file goes here
    // The log may hold lines from earlier runs. Its size now marks where this run's lines begin,
    // and a file that does not exist yet counts as 0.
    const std::streamoff log_offset =
        std::filesystem::exists(ALERT_LOG_FILE) ? std::filesystem::file_size(ALERT_LOG_FILE) : 0;

    std::ofstream console_log(output / "console.log");
    // Takes the terminal's buffer before std::cout is redirected, so the demo's own lines still
    // reach the terminal.
    std::ostream demo_report(std::cout.rdbuf());
    report = &demo_report;
    std::cout.rdbuf(console_log.rdbuf());
    // Locals are destroyed in reverse order, so this gives std::cout its buffer back before
    // `console_log` goes. Otherwise the flush at program exit would use a destroyed buffer.
    struct RestoreConsole {
        std::streambuf* buffer;
        ~RestoreConsole() { std::cout.rdbuf(buffer); }
    } restore{demo_report.rdbuf()};

    testing::VirtualRoom room;
    bool succeeded = false;
    run_program(argc, argv, [&](const ProgramWindows& windows) {
        AudioVisualizerApp& app = *windows.app;
        // Whatever press or a step below throws as a std::exception ends up in the handler, which
        // leaves `succeeded` false so that main returns 1.
        try {
            if (window_only) {
                // Searches from argv[4] on, so the optional flags may come in any order.
                const auto flag = [&](const char* name) {
                    for (int index = 4; index < argc; ++index) {
                        if (std::string(argv[index]) == name) return true;
                    }
                    return false;
                };
                // Joining with an absolute argv[3] drops `output`, so the picture can also be
                // saved elsewhere.
                save_main_window(windows, room, output / argv[3], flag("--maximized"));
                if (flag("--extras")) save_extras(windows, room, output);
                press(app.frame, "Stop Visualization");
                succeeded = true;
                QApplication::quit();
                return;
            }
            pump(1000);
            save(windows.disclaimer, output / "disclaimer.png");
            save(windows.setup, output / "setup.png");
            say("Accept");
            press(windows.disclaimer, "Accept");
            press(windows.setup, "Close");
            pump(300);

            say("Start, then Calibrate in Silence");
            press(app.frame, "Start Visualization");
            app.show_band_history();
            registry_widget<QPushButton>(app.widgets, "calibrate_button")->click();
            if (!pump_until([&] { return app.calibrated; }, 45000)) throw std::runtime_error("calibration did not end");

            say("band tones and room noise");
            std::vector<int16_t> tones;
            // Four tones of 3.5 s, end to end, make 14 s under 15 s of noise. The main window is
            // saved after about 9 s, during the 741 Hz tone, and the band history after about 13
            // s, during the 963 Hz one.
            for (double freq : {432.0, 528.0, 741.0, 963.0}) {
                const std::vector<int16_t> tone = testing::sine_samples(freq, 150, 3.5);
                tones.insert(tones.end(), tone.begin(), tone.end());
            }
            room.play(tones);
            room.play_noise(12, 15, 11);
            pump(9000);
            save(windows.root, output / "main_window.png");
            pump(4000);

            save(app.band_history, output / "band_history.png");
            app.band_history->close();

            say("Generate Review");
            press(app.frame, "Generate Review");
            QWidget* review = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->windowTitle() == "Chakra Activation Review") review = window;
            }
            // The review window stays open after its picture, because its text is read through
            // this pointer at the end.
            if (!review) throw std::runtime_error("no review window");
            pump(300);
            save(review, output / "review.png");
            press(app.frame, "Stop Visualization");

            say("Analyze recording: a minute of bowls, chimes and room noise");
            // Three parts of 20 s each make up the minute: two tones, then three others, then a
            // voice-like sound.
            testing::Sound recording = testing::tones({{396, 500}, {528, 700}}, 20.0);
            const testing::Sound later = testing::tones({{432, 400}, {741, 300}, {963, 250}}, 20.0);
            recording.samples.insert(recording.samples.end(), later.samples.begin(), later.samples.end());
            const testing::Sound voice = testing::voice_like(528, 250, 20.0, 5);
            recording.samples.insert(recording.samples.end(), voice.samples.begin(), voice.samples.end());
            // Added after the parts are joined, so the noise runs through the whole minute.
            testing::add_noise(recording, 20, 3);
            const std::string recording_path = (output / "singing_bowls.wav").string();
            testing::write_sound(recording_path, recording, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
            app.recordings->analyze({recording_path});
            QWidget* report_window = nullptr;
            // Looks for the report by its object name every 100 ms, for up to 30 s, and pumps in
            // between so that the event loop can bring it up.
            for (int waited = 0; !report_window && waited < 30000; waited += 100) {
                pump(100);
                report_window = windows.root->findChild<QWidget*>("recording_report");
            }
            if (!report_window) throw std::runtime_error("no recording report window");
            pump(300);
            save(report_window, output / "recording_report.png");
            report_window->close();

            say("Input > Audio file: the same recording as the live input");
            app.use_audio_file(recording_path);
            press(app.frame, "Start Visualization");
            pump(6000);
            save(windows.root, output / "playing_file.png");
            press(app.frame, "Stop Visualization");

            say("alert log lines written:");
            // Reads from the offset taken at the start, so the alerts of both the microphone run
            // and the file playback are listed.
            for (const std::string& line : new_alert_lines(log_offset)) *report << line << "\n";
            say("review text:");
            *report << review->findChild<QPlainTextEdit*>()->toPlainText().toStdString() << std::endl;
            // Set only after the last step, so a throw anywhere above leaves it false.
            succeeded = true;
        } catch (const std::exception& error) {
            std::cerr << "[demo] failed: " << error.what() << std::endl;
        }
        // Reached after success and after failure alike; it ends the event loop so that
        // run_program can return.
        QApplication::quit();
    });
    if (!succeeded) return 1;
    return 0;
}
