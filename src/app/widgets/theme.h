#pragma once

#include <QApplication>

namespace orvelune {

// The dark appearance with the green colour theme: one palette and one
// stylesheet for the whole application.
void set_dark_green_appearance(QApplication& application);

}  // namespace orvelune
