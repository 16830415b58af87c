#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace orvelune::testing {

// Runs a nested event loop for `ms` milliseconds.
inline void pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pumps until `done` holds; false when `timeout_ms` passed first.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms) {
    for (int waited = 0; !done(); waited += 100) {
        if (waited > timeout_ms) return false;
        pump(100);
    }
    return true;
}

}  // namespace orvelune::testing
