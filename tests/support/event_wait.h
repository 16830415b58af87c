#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace orvelune::testing {

// Runs the event loop until `done` holds or the time is up.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) return false;
        QTest::qWait(50);
    }
    return true;
}

}  // namespace orvelune::testing
