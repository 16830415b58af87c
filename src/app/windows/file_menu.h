#pragma once

#include <QMenu>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/file_dialogs.h"

namespace orvelune {

class AudioVisualizerApp;

// The File menu: recordings and folders to analyze; the spectrum as CSV,
// the plots as PNG, the recent sound and the review, each to a file the
// user names in the standard dialog; Quit. A save with nothing to save is
// greyed, its tooltip saying why.
class FileMenu : public QMenu {
public:
    FileMenu(AudioVisualizerApp& app, QWidget* parent);

private:
    QAction* add_save(const QString& text, FileKind kind, const QString& caption, const QString& stem,
                      const QString& filter, std::function<bool(const std::string&)> save);
    void update_saves();

    AudioVisualizerApp& app_;
    std::vector<std::pair<QAction*, FileKind>> saves_;
};

}  // namespace orvelune
