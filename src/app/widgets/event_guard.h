#pragma once

#include <QApplication>
#include <exception>
#include <string>
#include <utility>

namespace orvelune {

// Prints an error that escaped a button command or a timer callback to
// standard error; the program goes on.
void report_unhandled_error(const std::string& what);

// Wraps a command or timer callback so that no exception reaches Qt's event
// loop.
template <typename Callback>
auto guarded(Callback callback) {
    return [callback = std::move(callback)]() {
        try {
            callback();
        } catch (const std::exception& error) {
            report_unhandled_error(error.what());
        } catch (...) {
            report_unhandled_error("unknown error");
        }
    };
}

// The application object: its event dispatch is the last line of defence for
// any handler that was not wrapped with guarded().
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orvelune
