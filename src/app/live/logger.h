#pragma once

#include <string>

namespace orvelune {

class TextBox;

// One stamped activity-log line "{HH:MM:SS} - {message}" at the end of the box;
// nothing when the box is absent.
void log_to_gui(TextBox* text_widget, const std::string& message);

// The same line on standard output.
void log_to_console(const std::string& message);

}  // namespace orvelune
