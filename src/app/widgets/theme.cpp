#include "app/widgets/theme.h"

#include <QFont>
#include <QPalette>
#include <QStyleFactory>

#include "app/widgets/focus_ring.h"

namespace orvelune {

namespace {

constexpr const char* WINDOW_COLOR = "#242424";
constexpr const char* FRAME_COLOR = "#2B2B2B";
constexpr const char* TEXT_COLOR = "#DCE4EE";
constexpr const char* BASE_COLOR = "#1D1E1E";
constexpr const char* ACCENT_COLOR = "#2FA572";
// The plain widgets' text size: small enough that the main window's grid fits
// a 1344-pixel-wide window.
constexpr int CLASSIC_FONT_PIXELS = 11;

// Per-widget looks (button colours, counter colours, the alert panel) are set
// on the widgets themselves; this sheet gives each family its base look.
constexpr const char* STYLESHEET = R"(
QFrame[family="themed"] { background-color: #2B2B2B; border-radius: 6px; }
QLabel[family="themed"] { color: #DCE4EE; background-color: #2B2B2B; padding: 0 8px; }
QPushButton[family="themed"] { color: #DCE4EE; border: none; padding: 0 6px; }
QPushButton[family="themed"]:disabled { color: #8A8A8A; }
QPushButton[family="themed"]:focus { border: 2px solid #FFFFFF; }
QPlainTextEdit[family="themed"], QLineEdit[family="themed"] {
    color: #DCE4EE; background-color: #1D1E1E; border: 2px solid #565B5E; border-radius: 6px;
}
QGroupBox[family="themed_classic"] {
    color: #DCE4EE; border: 1px solid #565B5E; margin-top: 1.4ex; padding: 10px;
}
QGroupBox[family="themed_classic"]::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }
QLabel[family="themed_classic"] { color: #DCE4EE; background: transparent; }
QPushButton[family="themed_classic"] {
    color: #DCE4EE; background-color: #3A3D3F; border: 1px solid #565B5E; padding: 2px 4px;
}
QPushButton[family="themed_classic"]:hover { background-color: #4A4D50; }
QPushButton[family="themed_classic"]:focus { border: 2px solid #FFFFFF; }
)";

}  // namespace

void set_dark_green_appearance(QApplication& application) {
    application.setStyle(QStyleFactory::create("Fusion"));
    QFont font = application.font();
    font.setPixelSize(CLASSIC_FONT_PIXELS);
    application.setFont(font);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(WINDOW_COLOR));
    palette.setColor(QPalette::WindowText, QColor(TEXT_COLOR));
    palette.setColor(QPalette::Base, QColor(BASE_COLOR));
    palette.setColor(QPalette::AlternateBase, QColor(FRAME_COLOR));
    palette.setColor(QPalette::Text, QColor(TEXT_COLOR));
    palette.setColor(QPalette::Button, QColor("#3A3D3F"));
    palette.setColor(QPalette::ButtonText, QColor(TEXT_COLOR));
    palette.setColor(QPalette::Highlight, QColor(ACCENT_COLOR));
    palette.setColor(QPalette::HighlightedText, QColor("#FFFFFF"));
    palette.setColor(QPalette::ToolTipBase, QColor(FRAME_COLOR));
    palette.setColor(QPalette::ToolTipText, QColor(TEXT_COLOR));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#8A8A8A"));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#8A8A8A"));
    // Disabled menu entries: grey, without the light emboss that made them
    // look brighter than the enabled ones on a dark window.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor("#8A8A8A"));
    palette.setColor(QPalette::Disabled, QPalette::Light, QColor(WINDOW_COLOR));
    application.setPalette(palette);
    application.setStyleSheet(STYLESHEET);
    show_focus_rings(application);
}

}  // namespace orvelune
