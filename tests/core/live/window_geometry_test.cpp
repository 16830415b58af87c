/*
 * Checks the main window's size and centred position for several screens.
 */
#include "core/live/window_geometry.h"

#include <gtest/gtest.h>

namespace orvelune {
namespace {

TEST(MainWindowGeometry, TakesSeventyByEightyPercentCentred) {
    // For 1920x1080 the size is 1344x864, and half of the remaining 576 and 216 pixels gives
    // +288+108. Fractions are cut, so a 1x1 screen yields zeros.
    const struct {
        int screen_width, screen_height;
        const char* geometry;
    } cases[] = {
        {1920, 1080, "1344x864+288+108"},
        {1440, 900, "1007x720+216+90"},  // 1440 * 0.7 is 1007.999... in double precision
        {1366, 768, "956x614+205+77"},
        {1, 1, "0x0+0+0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geometry_text(main_window_geometry(c.screen_width, c.screen_height)), c.geometry)
            << c.screen_width << "x" << c.screen_height;
    }
}

}  // namespace
}  // namespace orvelune
