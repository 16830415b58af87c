// Test entry for everything that needs widgets: an offscreen QApplication
// with the program's own appearance, and no sound server unless a test
// starts its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/widgets/event_guard.h"
#include "app/widgets/theme.h"

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("PULSE_SERVER", "unix:/nonexistent/orvelune-no-sound-server", 0);
    orvelune::GuardedApplication application(argc, argv);
    orvelune::set_dark_green_appearance(application);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
