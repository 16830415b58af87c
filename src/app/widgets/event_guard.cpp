/*
 * Keeps the program running when a handler throws: the exception is caught at event dispatch and
 * printed to standard error, and the event counts as not handled.
 */
#include "app/widgets/event_guard.h"

#include <iostream>

namespace orvelune {

void report_unhandled_error(const std::string& what) {
    std::cerr << "Error in event handler: " << what << std::endl;
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report_unhandled_error(error.what());
    } catch (...) {
        report_unhandled_error("unknown error");
    }
    return false;
}

}  // namespace orvelune
