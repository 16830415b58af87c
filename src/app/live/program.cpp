/*
 * Starts the program: builds the main window and the application object on it, lays the disclaimer
 * and setup windows over them and runs Qt's event loop. Window and application object are locals
 * of the start-up function, so they last until the loop returns; ending the process is a separate
 * step.
 */
#include "app/live/program.h"

#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <iostream>

#include "app/live/disclaimer.h"
#include "app/live/main.h"
#include "app/live/setup.h"
#include "app/widgets/event_guard.h"
#include "app/widgets/theme.h"
#include "app/widgets/widget_families.h"
#include "app/windows/window_chrome.h"
#include "core/live/window_geometry.h"
#include "core/util/diagnostics.h"

namespace orvelune {

int run_program(int argc, char* argv[], const std::function<void(const ProgramWindows&)>& on_ready) {
    GuardedApplication application(argc, argv);
    set_dark_green_appearance(application);

    ThemedWindow root;
    root.setWindowTitle("Audio Visualizer App");
    const QSize screen = application.primaryScreen()->size();
    const WindowGeometry geometry = main_window_geometry(screen.width(), screen.height());
    root.resize(geometry.width, geometry.height);
    root.move(geometry.x, geometry.y);
    fit_to_available_area(&root);

    QWidget* disclaimer = show_disclaimer(&root);
    AudioVisualizerApp visualizer(&root);
    visualizer.update_all_widgets();
    QWidget* setup = show_setup(&root);
    // The window that needs an answer stays in front of the one opened after it.
    disclaimer->raise();
    disclaimer->activateWindow();

    if (on_ready) {
        const ProgramWindows windows{&root, disclaimer, setup, &visualizer};
        // A zero timer fires only once exec() runs the loop, and this function is still active
        // then, so the reference to on_ready holds.
        QTimer::singleShot(0, &application, guarded([&on_ready, windows] { on_ready(windows); }));
    }
    return application.exec();
}

void end_program(int status) {
    // _Exit flushes no streams, so pending output is written out first.
    diagnostics().flush();
    std::cout.flush();
    std::_Exit(status);
}

}  // namespace orvelune
