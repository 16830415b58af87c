/*
 * Builds the Help menu and the two rich-text message boxes it opens. The shortcut list is put
 * together on each request from the window's current actions followed by the fixed table of keys,
 * so a menu's shortcuts appear there once its actions have been added to the window. The About box
 * collects library names and versions from the libraries themselves and from analysis_libraries.
 * Both texts are HTML, and the strings put into them are escaped on the way.
 */
#include "app/windows/help_menu.h"

#include <portaudio.h>
#include <pulse/version.h>
#include <qcustomplot.h>

#include <QMessageBox>

#include "app/widgets/event_guard.h"
#include "core/recording/library_versions.h"
#include "core/util/program_version.h"

namespace orvelune {

namespace {

// Keys that other windows take, which no menu shows.
const std::pair<const char*, const char*> WINDOW_KEYS[] = {
    {"Press the focused or default button of the disclaimer and setup windows", "Enter"},
    {"Close the setup, review, report, library, band history or tuner window", "Esc"},
    {"Close the review, report, library, band history or tuner window", "Ctrl+W"},
    {"Decline the terms in the disclaimer, which ends the program", "Esc"},
    {"Open the selected recording's report in the library window", "Enter"},
    {"Move to the next or previous control", "Tab, Shift+Tab"},
};

// Escaping keeps a "<" or "&" in an action's text or key from being read as markup.
QString row(const QString& what, const QString& keys) {
    return "<tr><td>" + what.toHtmlEscaped() + "</td><td style=\"padding-left: 16px\"><b>" + keys.toHtmlEscaped() +
           "</b></td></tr>";
}

// Returns at once and leaves the box open beside the program, which keeps running. The box deletes
// itself when closed, or goes with `window` if that is destroyed first, so no pointer to it is
// kept.
void show_message(QWidget* window, const char* name, const QString& title, const QString& html) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, html, QMessageBox::Close, window);
    box->setObjectName(name);
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::TextBrowserInteraction);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// The shortcuts as the Help menu lists them, one "what — keys" row each.
QString keyboard_shortcuts_html(const QWidget* window) {
    QString rows;
    for (const QAction* action : window->actions()) {
        // Separators and entries without a key are among the window's actions too, and would give
        // rows with nothing to press.
        if (action->shortcut().isEmpty()) continue;
        // The mnemonic mark and the ellipsis belong to the menu, not the list: "Save plots as
        // &PNG…" becomes "Save plots as PNG". NativeText spells the keys the way the platform
        // does.
        rows += row(action->text().remove('&').remove(QChar(0x2026)),
                    action->shortcut().toString(QKeySequence::NativeText));
    }
    for (const auto& [what, keys] : WINDOW_KEYS) rows += row(what, keys);
    return "<table>" + rows + "</table>";
}

QString about_html() {
    QString libraries;
    // An empty version leaves the name alone in its list item, without a trailing space.
    const auto add = [&libraries](const QString& name, const QString& version) {
        libraries += "<li>" + name.toHtmlEscaped() + (version.isEmpty() ? "" : " " + version.toHtmlEscaped()) + "</li>";
    };
    // qVersion() reports the Qt loaded at run time, which can differ from the one built against;
    // the QCustomPlot string below is a macro fixed when this file is compiled.
    add("Qt", qVersion());
    add("QCustomPlot", QCUSTOMPLOT_VERSION_STR);
    // Can be called without PortAudio being initialized. A null result falls back to an empty
    // version, so the library is still listed.
    const PaVersionInfo* portaudio = Pa_GetVersionInfo();
    add("PortAudio", portaudio ? QString("%1.%2.%3")
                                     .arg(portaudio->versionMajor)
                                     .arg(portaudio->versionMinor)
                                     .arg(portaudio->versionSubMinor)
                               : QString());
    add("libpulse", pa_get_library_version());
    for (const LibraryVersion& library : analysis_libraries()) {
        add(QString::fromStdString(library.name), QString::fromStdString(library.version));
    }
    return "<h3>Orvelune " + QString::fromStdString(program_version()).toHtmlEscaped() +
           "</h3>"
           "<p>Listens to the sound around you, shows its waveform and spectrum and marks the named "
           "frequencies it hears.</p>"
           "<p>Licensed under the GNU General Public License, version 3 or (at your option) any later "
           "version. It comes with no warranty.</p>"
           "<p>Built on:</p><ul>" +
           libraries + "</ul>";
}

}  // namespace

HelpMenu::HelpMenu(QWidget* window, QWidget* parent) : QMenu("&Help", parent) {
    setObjectName("help_menu");
    QAction* keys = addAction("&Keyboard shortcuts");
    keys->setObjectName("keyboard_shortcuts_action");
    keys->setShortcut(QKeySequence::HelpContents);
    connect(keys, &QAction::triggered, this, guarded([window] {
                show_message(window, "keyboard_shortcuts", "Keyboard shortcuts", keyboard_shortcuts_html(window));
            }));
    QAction* about = addAction("&About Orvelune");
    about->setObjectName("about_action");
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this,
            guarded([window] { show_message(window, "about", "About Orvelune", about_html()); }));
    // Makes the shortcut work with the menu closed, and also puts this entry in the list it opens.
    // The About entry has no key and so is not added.
    window->addAction(keys);
}

}  // namespace orvelune
