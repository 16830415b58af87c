#pragma once

#include <QWidget>
#include <string>

namespace orvelune {

extern const std::string DISCLAIMER_TEXT;

// Hides `root` and opens the modal disclaimer over it; returns at once with
// the disclaimer window. Accept shows `root` again; closing the disclaimer
// any other way declines the terms and ends the program.
QWidget* show_disclaimer(QWidget* root);

}  // namespace orvelune
