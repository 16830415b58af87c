#pragma once

#include <string>

namespace orvelune {

class TextBox;

// One line at the end of the alert panel in the text style named after
// `color`; nothing when the panel is absent.
void log_alert_to_gui(TextBox* alert_widget, const std::string& message, const std::string& color = "white");

}  // namespace orvelune
