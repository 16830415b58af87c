#pragma once

#include <QMenu>

namespace orvelune {

class AudioVisualizerApp;

// The File menu: the spectrum as CSV, the plots as PNG and, once there is
// one, the review as text, each to a file the user names in the standard
// dialog.
class FileMenu : public QMenu {
public:
    FileMenu(AudioVisualizerApp& app, QWidget* parent);

private:
    QAction* save_review_;
};

}  // namespace orvelune
