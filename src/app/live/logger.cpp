/*
 * Stamps messages with the local time in one shared line format and sends them either to a text
 * box or to the diagnostics stream.
 */
#include "app/live/logger.h"

#include <iostream>

#include "app/widgets/text_box.h"
#include "core/live/log_lines.h"
#include "core/util/diagnostics.h"
#include "core/util/local_time.h"

namespace orvelune {

void log_to_gui(TextBox* text_widget, const std::string& message) {
    if (!text_widget) return;
    const std::string line = format_activity_line(local_time_text(ACTIVITY_STAMP_FORMAT), message) + "\n";
    text_widget->append_text(QString::fromStdString(line));
}

void log_to_console(const std::string& message) {
    // std::endl flushes, so each line is passed on at once.
    diagnostics() << format_activity_line(local_time_text(ACTIVITY_STAMP_FORMAT), message) << std::endl;
}

}  // namespace orvelune
