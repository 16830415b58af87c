// Test entry for the windows on a desktop: a private X display and session
// bus, Qt's accessibility bridge on, and no sound server unless a test starts
// its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/widgets/event_guard.h"
#include "app/widgets/theme.h"
#include "support/desktop_session.h"

int main(int argc, char* argv[]) {
    // Listing the tests needs no desktop.
    for (int arg = 1; arg < argc; ++arg) {
        if (std::string(argv[arg]) == "--gtest_list_tests") {
            testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    const auto session = std::make_unique<orvelune::testing::DesktopSession>();
    setenv("PULSE_SERVER", "unix:/nonexistent/orvelune-no-sound-server", 0);
    int result = 0;
    {
        orvelune::GuardedApplication application(argc, argv);
        orvelune::set_dark_green_appearance(application);
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
