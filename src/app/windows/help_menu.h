#pragma once

#include <QMenu>

namespace orvelune {

// The Help menu: the keyboard shortcuts of `window` (its own actions, and
// the keys its other windows take), and About Orvelune: version, licence
// and the libraries it runs on.
class HelpMenu : public QMenu {
public:
    HelpMenu(QWidget* window, QWidget* parent);
};

}  // namespace orvelune
