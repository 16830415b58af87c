#include "window/command_line.h"

#include <unistd.h>

#include <QGuiApplication>
#include <iostream>
#include <string>
#include <vector>

#include "app/recordings/timeline_picture.h"
#include "core/analyze/analyze_command.h"

namespace orvelune {

int run_command_line(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> words(argv + 1, argv + argc);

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
    LibraryMessages library_messages;
    const int status = run_command_line(words, std::cout, library_messages.original(), write_timeline,
                                        isatty(library_messages.original_fd()) == 1, &library_messages);
    std::cout.flush();
    return std::cout.good() ? status : 1;
}

}  // namespace orvelune
