#include "app/windows/file_menu.h"

#include "app/live/main.h"
#include "app/recordings/recording_analyzer.h"
#include "app/widgets/event_guard.h"
#include "app/windows/file_dialogs.h"

namespace orvelune {

namespace {

// The suggested name is "{stem} {date time}.{extension}".
void add_save_action(QMenu* menu, QAction* action, QWidget* parent, const QString& caption, const QString& stem,
                     const QString& filter, std::function<bool(const std::string&)> save) {
    QObject::connect(action, &QAction::triggered, menu, guarded([=] {
                         const QString path =
                             choose_save_path(parent, caption, dated_name(stem, filter_extension(filter)), filter);
                         if (!path.isEmpty() && save(path.toStdString())) tell_saved(parent, path);
                     }));
}

}  // namespace

FileMenu::FileMenu(AudioVisualizerApp& app, QWidget* parent) : QMenu("&File", parent) {
    setObjectName("file_menu");
    QWidget* window = app.root;
    QAction* analyze = addAction("&Analyze recording\u2026");
    analyze->setObjectName("analyze_recording");
    analyze->setShortcut(QKeySequence::Open);
    QObject::connect(analyze, &QAction::triggered, this, guarded([&app, window] {
                         const QStringList paths = choose_open_paths(window, "Analyze recording", recordings_filter());
                         std::vector<std::string> files;
                         for (const QString& path : paths) files.push_back(path.toStdString());
                         app.recordings->analyze(files);
                     }));
    QAction* folder = addAction("Analyze &folder\u2026");
    folder->setObjectName("analyze_folder");
    folder->setShortcut(QKeySequence("Ctrl+Shift+O"));
    QObject::connect(folder, &QAction::triggered, this, guarded([&app, window] {
                         const QString path = choose_folder(window, "Analyze folder");
                         if (!path.isEmpty()) app.recordings->analyze_folder(path.toStdString());
                     }));
    addSeparator();
    QAction* csv = addAction("Save spectrum as &CSV\u2026");
    csv->setShortcut(QKeySequence::Save);
    add_save_action(this, csv, window, "Save spectrum as CSV", "spectrum", "CSV files (*.csv)",
                    [&app](const std::string& path) { return app.exports.save_spectrum_csv(path); });
    QAction* png = addAction("Save plots as &PNG\u2026");
    png->setShortcut(QKeySequence("Ctrl+Shift+S"));
    add_save_action(this, png, window, "Save plots as PNG", "plots", "PNG images (*.png)",
                    [&app](const std::string& path) { return app.exports.save_plots_png(path); });
    QAction* sound = addAction("Save recent &sound\u2026");
    sound->setObjectName("save_recent_sound");
    add_save_action(this, sound, window, "Save the last two minutes of sound", "recent sound", "WAV sound (*.wav)",
                    [&app](const std::string& path) { return app.exports.save_recent_sound(path); });
    save_review_ = addAction("Save &review as text\u2026");
    save_review_->setShortcut(QKeySequence("Ctrl+Shift+R"));
    add_save_action(this, save_review_, window, "Save review as text", "review", "Text files (*.txt)",
                    [&app](const std::string& path) { return app.exports.save_review_text(path); });
    const auto update = [this, &app] { save_review_->setEnabled(app.exports.has_review()); };
    connect(this, &QMenu::aboutToShow, this, update);
    update();
    // The shortcuts work with the menu closed, so the window owns the actions.
    window->addActions(actions());
}

}  // namespace orvelune
