/*
 * Works out a centred main window from the screen size and writes it as geometry text.
 */
#include "core/live/window_geometry.h"

#include <cmath>

namespace orvelune {

namespace {
// Rounds down for negative values too, where integer division would round towards zero: -3 gives
// -2, not -1.
int floor_half(int value) {
    return static_cast<int>(std::floor(value / 2.0));
}
}  // namespace

WindowGeometry main_window_geometry(int screen_width, int screen_height) {
    // Truncated from the double product: 1440 * 0.7 is 1007.999..., so 1007.
    const int width = static_cast<int>(screen_width * 0.7);
    const int height = static_cast<int>(screen_height * 0.8);
    // An odd remainder leaves the extra pixel on the right or bottom: 1440 - 1007 = 433 puts x at
    // 216.
    return {width, height, floor_half(screen_width - width), floor_half(screen_height - height)};
}

std::string geometry_text(const WindowGeometry& geometry) {
    return std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + "+" + std::to_string(geometry.x) +
           "+" + std::to_string(geometry.y);
}

}  // namespace orvelune
