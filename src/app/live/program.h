#pragma once

#include <QWidget>
#include <functional>

namespace orvelune {

class AudioVisualizerApp;

struct ProgramWindows {
    QWidget* root;
    QWidget* disclaimer;
    QWidget* setup;
    AudioVisualizerApp* app;
};

// The start-up sequence and the event loop, until the main window closes.
// `on_ready`, when given, runs as the event loop's first task (the demo
// drives the program from there). Returns the event loop's exit status.
int run_program(int argc, char* argv[], const std::function<void(const ProgramWindows&)>& on_ready = {});

// Ends the process at once with `status`. Nothing is saved and nothing is shut
// down: a test-tone worker may still be playing, and tearing down PortAudio or
// the widgets under it would only risk a crash on the way out.
[[noreturn]] void end_program(int status);

}  // namespace orvelune
