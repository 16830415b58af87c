// Test entry for everything that needs widgets: an offscreen QApplication
// with the program's own appearance, and no sound server unless a test
// starts its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/widgets/event_guard.h"
#include "app/widgets/theme.h"

int main(int argc, char* argv[]) {
#ifdef TEST_SCREEN_WIDTH
    // The offscreen platform takes its screen's size from a file, read once
    // as the application starts.
    const std::filesystem::path screen =
        std::filesystem::temp_directory_path() / ("orvelune-test-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(screen) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": )" << TEST_SCREEN_WIDTH
                          << R"(, "height": )" << TEST_SCREEN_HEIGHT << R"(, "logicalDpi": 96}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen.string()).c_str(), 1);
#else
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    setenv("PULSE_SERVER", "unix:/nonexistent/orvelune-no-sound-server", 0);
    orvelune::GuardedApplication application(argc, argv);
    orvelune::set_dark_green_appearance(application);
#ifdef TEST_SCREEN_WIDTH
    std::filesystem::remove(screen);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
