#include "command_line.h"

#include <QGuiApplication>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "analyze_command.h"
#include "timeline_picture.h"

namespace orvelune {

int run_command_line(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> words(argv + 1, argv + argc);

    // Text in pictures needs fonts, and fonts a GUI application; it comes up
    // on the offscreen platform only when the first picture is drawn.
    std::unique_ptr<QGuiApplication> application;
    int qt_argc = 1;
    const TimelineWriter write_timeline = [&](const RecordingAnalysis& analysis, const std::string& path) {
        if (!application) {
            // Standard error belongs to the command's own lines; Qt's notes
            // on the environment ("XDG_RUNTIME_DIR not set") are not for the user.
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            qputenv("QT_QPA_PLATFORM", "offscreen");
            application = std::make_unique<QGuiApplication>(qt_argc, argv);
        }
        save_png_atomically(draw_recording_timeline(analysis), path);
    };
    const int status = run_command_line(words, std::cout, std::cerr, write_timeline);
    std::cout.flush();
    return std::cout.good() ? status : 1;
}

}  // namespace orvelune
