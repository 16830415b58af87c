#pragma once

#include <sys/types.h>

#include <string>

namespace orvelune::testing {

// A private X display (Xvfb) and session bus, as a desktop session has, so
// that Qt's accessibility bridge publishes the windows on the session's
// accessibility bus. Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS for this
// process; must be up before the QApplication is made.
class DesktopSession {
public:
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

private:
    pid_t display_ = -1;
    pid_t bus_ = -1;
};

}  // namespace orvelune::testing
