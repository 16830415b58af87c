#pragma once

#include <string>

namespace orvelune {

// The main window takes 70 % x 80 % of the screen, centred.
struct WindowGeometry {
    int width;
    int height;
    int x;
    int y;
};

WindowGeometry main_window_geometry(int screen_width, int screen_height);

// "{w}x{h}+{x}+{y}", the form the window-system geometry strings use.
std::string geometry_text(const WindowGeometry& geometry);

}  // namespace orvelune
