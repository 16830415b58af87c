// Orvelune: listens to the microphone and shows which named frequency bands
// sound in the room.
#include <QScreen>
#include <cstdlib>
#include <iostream>

#include "audio_visualizer_app.h"
#include "disclaimer.h"
#include "event_guard.h"
#include "setup.h"
#include "theme.h"
#include "widget_families.h"
#include "window_geometry.h"

int main(int argc, char* argv[]) {
    orvelune::GuardedApplication application(argc, argv);
    orvelune::set_dark_green_appearance(application);

    orvelune::ThemedWindow root;
    root.setWindowTitle("Audio Visualizer App");
    const QSize screen = application.primaryScreen()->size();
    const orvelune::WindowGeometry geometry = orvelune::main_window_geometry(screen.width(), screen.height());
    root.resize(geometry.width, geometry.height);
    root.move(geometry.x, geometry.y);

    orvelune::show_disclaimer(&root);
    orvelune::AudioVisualizerApp visualizer(&root);
    visualizer.update_all_widgets();
    orvelune::show_setup(&root);
    const int status = application.exec();

    // Nothing is saved and nothing is shut down: a test-tone worker may still
    // be playing, and tearing down PortAudio or the widgets under it would
    // only risk a crash on the way out.
    std::cout.flush();
    std::_Exit(status);
}
