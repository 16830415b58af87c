#pragma once

#include <QWidget>
#include <string>

namespace orvelune {

extern const std::string SETUP_TEXT;

// The setup and instructions window, transient for `root`.
class SetupWindow : public QWidget {
public:
    explicit SetupWindow(QWidget* root);

    // Closes the window; harmless when it is already gone.
    static void close_popup(SetupWindow* window);
    static void open_donation();
};

QWidget* show_setup(QWidget* root);

}  // namespace orvelune
