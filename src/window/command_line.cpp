#include "window/command_line.h"

#include <QGuiApplication>
#include <string>
#include <vector>

#include "app/recordings/timeline_picture.h"
#include "core/analyze/analyze_command.h"

namespace orvelune {

int run_command_line(int argc, char* argv[]) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // Before Qt starts threads of its own, so that they leave the signals
    // that stop a run to it.
    const StopSignals stop_signals;

    // Text in pictures needs fonts, and fonts a GUI application, made on
    // this thread on the offscreen platform; the pictures are drawn on the
    // threads that analyze, into images, which Qt allows.
    // Standard error belongs to the command's own lines; Qt's notes on the
    // environment ("XDG_RUNTIME_DIR not set") are not for the user.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    const QGuiApplication application(qt_argc, argv);
    const TimelineWriter write_timeline = [](const RecordingAnalysis& analysis, const std::string& path) {
        save_png_atomically(draw_recording_timeline(analysis), path);
    };
    return run_command_line_on_standard_streams(words, write_timeline, stop_signals);
}

}  // namespace orvelune
