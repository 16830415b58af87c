#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;

class QMouseEvent;

namespace orvelune {

// What the main window holds around its grid frame: a menu bar on top, the
// frame in a scroll area, so no part of the grid is ever out of reach on a
// small screen, and a status bar at the bottom.
struct WindowChrome {
    QMenuBar* menu_bar;
    QScrollArea* scroller;
    QStatusBar* status_bar;
};

// Puts `frame` into `root` with `margin` pixels around it.
WindowChrome build_window_chrome(QWidget* root, QWidget* frame, int margin);

// Gives `widget`, which lies in the scroll area's page, the height that the
// viewport leaves after everything else on the page has its least height,
// between `floor` and the widget's own size hint: where the page is short of
// room, the rest gives way before `widget` does.
void give_height_first_to(QScrollArea* scroller, QWidget* widget, int floor);

// Offers `widget`, which lies in the scroll area's page, the width that the
// viewport leaves after everything else on the page has its least width:
// `fit` lays the widget out within that, as far as it can.
void give_width_left_to(QScrollArea* scroller, QWidget* widget, std::function<void(int)> fit);

// Keeps `window` within the available area of its screen.
void fit_to_available_area(QWidget* window);
// Shows the window inside the screen's available area (see above), its
// frame included.
void show_inside_screen(QWidget* window);

// Escape and Ctrl+W (the platform's Close) close `window` while it has focus.
void close_with_keyboard(QWidget* window);

// Shows what the pointer reads as a tooltip at `event`, or hides the tooltip
// where it reads nothing.
void show_pointer_readout(QWidget* widget, const QMouseEvent* event, const std::string& text);

// Keys for a window that asks for an answer: Enter and Return press the
// button that has the focus, or `default_button` when no button has it;
// Escape closes the window, as its title bar's close button does.
void answer_with_keys(QWidget* window, QPushButton* default_button);

// Places the `index`-th of a family of windows down and to the right of
// `root`'s corner, one step further each, starting over before the screen
// runs out.
void cascade_from(const QWidget* root, QWidget* window, int index);

}  // namespace orvelune
