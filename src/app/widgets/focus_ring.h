#pragma once

class QApplication;

namespace orvelune {

// Draws a ring around the list, table, text box, spin box or line edit
// that has the keyboard focus, in every window of the program. The style
// gives these a faint tint at most on a dark window; the ring is drawn
// outside the widget, beside it in its parent, so the widget's own look is
// untouched.
void show_focus_rings(QApplication& application);

}  // namespace orvelune
