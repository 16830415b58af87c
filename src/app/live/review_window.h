#pragma once

#include <QWidget>
#include <string>

class QPushButton;

namespace orvelune {

// The "Chakra Activation Review" window: the display text read-only in a
// scrolling box, Close, and the AI button that hands `review_text` to the AI
// chat service. Plain widgets in the system's light look.
QWidget* build_review_window(QWidget* root, const std::string& display_text, const std::string& review_text);

// Adds the AI button to a review window, bound to that window's text.
QPushButton* add_ai_review_button(QWidget* popup, const std::string& review_text);

// Puts `review_text` on the clipboard, then opens CHATGPT_URL in the default
// browser. When the clipboard can't be set, says so on standard error and
// opens nothing.
void open_chatgpt(const std::string& review_text);

}  // namespace orvelune
