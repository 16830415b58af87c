/*
 * Builds the File menu and keeps its save entries in step with what can be saved. The entries made
 * by add_save share one path: ask for a file name, hand it to the exporter, then announce the
 * saved file in the status bar. add_save also lists each action with its kind in saves_, which
 * update_saves walks on a timer and whenever the menu is about to show, asking the exporter why a
 * save is not possible. Finally the actions are added to the main window as well as to the menu.
 */
#include "app/windows/file_menu.h"

#include <QApplication>
#include <QTimer>

#include "app/live/main.h"
#include "app/recordings/recording_analyzer.h"
#include "app/widgets/event_guard.h"
#include "app/windows/file_dialogs.h"

namespace orvelune {

namespace {

// How often the save entries look again at whether there is something to
// save, so that their shortcuts follow without the menu being opened.
constexpr int AVAILABILITY_MS = 250;

}  // namespace

// The suggested name is "{stem} {date time}.{extension}".
QAction* FileMenu::add_save(const QString& text, FileKind kind, const QString& caption, const QString& stem,
                            const QString& filter, std::function<bool(const std::string&)> save) {
    QAction* action = addAction(text);
    QWidget* window = app_.root;
    // Captures by value, because the lambda runs long after add_save has returned and its
    // parameters are gone.
    connect(action, &QAction::triggered, this, guarded([=] {
                // The name is made when the entry is triggered, so it carries the time of the
                // save. With the stem "spectrum" and the filter "CSV files (*.csv)" it reads like
                // "spectrum 2026-12-16 10-42.csv".
                const QString path =
                    choose_save_path(window, kind, caption, dated_name(stem, filter_extension(filter)), filter);
                // Cancelling leaves an empty path and ends here. A failed save returns false after
                // the exporter has shown its own message, so only a success is announced.
                if (!path.isEmpty() && save(path.toStdString())) tell_saved(window, path);
            }));
    // update_saves reaches only the actions listed here, so a save entry added any other way would
    // never be greyed.
    saves_.push_back({action, kind});
    return action;
}

FileMenu::FileMenu(AudioVisualizerApp& app, QWidget* parent) : QMenu("&File", parent), app_(app) {
    setObjectName("file_menu");
    setToolTipsVisible(true);
    QWidget* window = app.root;
    QAction* analyze = addAction("&Analyze recording\u2026");
    analyze->setObjectName("analyze_recording");
    analyze->setShortcut(QKeySequence::Open);
    connect(analyze, &QAction::triggered, this, guarded([&app, window] {
                const QStringList paths =
                    choose_open_paths(window, FileKind::Recording, "Analyze recording", recordings_filter());
                std::vector<std::string> files;
                for (const QString& path : paths) files.push_back(path.toStdString());
                app.recordings->analyze(files);
            }));
    QAction* folder = addAction("Analyze &folder\u2026");
    folder->setObjectName("analyze_folder");
    folder->setShortcut(QKeySequence("Ctrl+Shift+O"));
    connect(folder, &QAction::triggered, this, guarded([&app, window] {
                const QString path = choose_folder(window, FileKind::Folder, "Analyze folder");
                if (!path.isEmpty()) app.recordings->analyze_folder(path.toStdString());
            }));
    addSeparator();
    QAction* csv =
        add_save("Save spectrum as &CSV\u2026", FileKind::Spectrum, "Save spectrum as CSV", "spectrum",
                 "CSV files (*.csv)", [&app](const std::string& path) { return app.exports.save_spectrum_csv(path); });
    csv->setObjectName("save_spectrum");
    csv->setShortcut(QKeySequence::Save);
    QAction* png =
        add_save("Save plots as &PNG\u2026", FileKind::Plots, "Save plots as PNG", "plots", "PNG images (*.png)",
                 [&app](const std::string& path) { return app.exports.save_plots_png(path); });
    png->setObjectName("save_plots");
    png->setShortcut(QKeySequence("Ctrl+Shift+S"));
    QAction* sound = add_save("Save recent &sound\u2026", FileKind::RecentSound, "Save the last two minutes of sound",
                              "recent sound", "WAV sound (*.wav)",
                              [&app](const std::string& path) { return app.exports.save_recent_sound(path); });
    sound->setObjectName("save_recent_sound");
    QAction* review =
        add_save("Save &review as text\u2026", FileKind::Review, "Save review as text", "review", "Text files (*.txt)",
                 [&app](const std::string& path) { return app.exports.save_review_text(path); });
    review->setObjectName("save_review");
    review->setShortcut(QKeySequence("Ctrl+Shift+R"));
    addSeparator();
    QAction* quit = addAction("&Quit");
    quit->setObjectName("quit_action");
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // On macOS this role moves the entry to the application menu, where users look for it.
    quit->setMenuRole(QAction::QuitRole);
    // Every window of the program closes; the program ends with the last.
    connect(quit, &QAction::triggered, this, guarded([] { QApplication::closeAllWindows(); }));

    // Refreshes at the moment of opening too, since the last timer pass may be up to 250 ms old.
    connect(this, &QMenu::aboutToShow, this, guarded([this] { update_saves(); }));
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, guarded([this] { update_saves(); }));
    poll->start(AVAILABILITY_MS);
    // The timer first fires after a full interval, so the entries get their right state here,
    // before their shortcuts are handed to the window.
    update_saves();
    // The shortcuts work with the menu closed, so the window owns the actions.
    window->addActions(actions());
}

void FileMenu::update_saves() {
    for (const auto& [action, kind] : saves_) {
        // An empty reason means the save is possible. Kinds that why_not has no case for, such as
        // the plots, therefore stay enabled.
        const std::string why = app_.exports.why_not(kind);
        action->setEnabled(why.empty());
        // text() returns a copy, so stripping it leaves the entry as it is: "Save plots as &PNG…"
        // gives the tooltip "Save plots as PNG".
        action->setToolTip(why.empty() ? action->text().remove('&').remove(QChar(0x2026))
                                       : QString::fromStdString(why));
    }
}

}  // namespace orvelune
