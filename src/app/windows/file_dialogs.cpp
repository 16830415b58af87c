/*
 * Wraps Qt's file dialogs so that each kind of file keeps its own starting folder for as long as
 * the program runs. A chooser asks start_folder where to open, shows the dialog and, when
 * something was chosen, records the folder for the next dialog of that kind. The filter strings do
 * double duty: they narrow what the dialog shows and supply the extension for a name typed without
 * one.
 */
#include "app/windows/file_dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStatusBar>
#include <map>

#include "core/recording/audio_file_finder.h"

namespace orvelune {

namespace {

constexpr int SAVED_MESSAGE_MS = 8000;

// The map's operator[] inserts an empty string for a kind not seen yet, which start_folder takes
// as "none so far". References into a std::map stay valid as other kinds are added.
QString& last_folder(FileKind kind) {
    static std::map<FileKind, QString> folders;
    return folders[kind];
}

// A cancelled dialog gives an empty path, which must not replace the folder remembered earlier.
void remember_folder_of(FileKind kind, const QString& path) {
    if (!path.isEmpty()) last_folder(kind) = QFileInfo(path).absolutePath();
}

}  // namespace

QString start_folder(FileKind kind) {
    const QString& folder = last_folder(kind);
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

QString choose_save_path(QWidget* parent, FileKind kind, const QString& caption, const QString& suggested_name,
                         const QString& filters) {
    // Starts as the first filter of the ";;" list; the dialog overwrites it with the one the user
    // picks, and that one decides the extension.
    QString selected = filters.section(";;", 0, 0);
    QString path = QFileDialog::getSaveFileName(parent, caption, QDir(start_folder(kind)).filePath(suggested_name),
                                                filters, &selected);
    if (path.isEmpty()) return path;
    path = with_extension(path, selected);
    remember_folder_of(kind, path);
    return path;
}

QStringList choose_open_paths(QWidget* parent, FileKind kind, const QString& caption, const QString& filters) {
    const QStringList paths = QFileDialog::getOpenFileNames(parent, caption, start_folder(kind), filters);
    if (!paths.isEmpty()) remember_folder_of(kind, paths.front());
    return paths;
}

QString choose_open_path(QWidget* parent, FileKind kind, const QString& caption, const QString& filters) {
    const QString path = QFileDialog::getOpenFileName(parent, caption, start_folder(kind), filters);
    remember_folder_of(kind, path);
    return path;
}

QString choose_folder(QWidget* parent, FileKind kind, const QString& caption) {
    const QString folder = QFileDialog::getExistingDirectory(parent, caption, start_folder(kind));
    // Remembers the chosen folder itself, where remember_folder_of would store its parent.
    if (!folder.isEmpty()) last_folder(kind) = QFileInfo(folder).absoluteFilePath();
    return folder;
}

QString recordings_filter() {
    QStringList patterns;
    for (const std::string& extension : audio_extensions()) patterns << "*." + QString::fromStdString(extension);
    return "Recordings (" + patterns.join(' ') + ");;All files (*)";
}

QString dated_name(const QString& stem, const QString& extension) {
    return stem + " " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm") + "." + extension;
}

// "CSV files (*.csv)" gives "csv"; "All files (*)" has no dot after the star, so nothing matches
// and the result is empty.
QString filter_extension(const QString& filter) {
    static const QRegularExpression first_pattern(R"(\*\.([A-Za-z0-9]+))");
    return first_pattern.match(filter).captured(1);
}

QString with_extension(const QString& path, const QString& filter) {
    const QString extension = filter_extension(filter);
    if (!QFileInfo(path).suffix().isEmpty() || extension.isEmpty()) return path;
    return path + "." + extension;
}

void tell_saved(QWidget* window, const QString& path) {
    // Climbs to the topmost parent, so a child window's save is announced there too; a null window
    // or one without a status bar shows nothing.
    QWidget* top = window;
    while (top && top->parentWidget()) top = top->parentWidget();
    if (!top) return;
    if (auto* bar = top->findChild<QStatusBar*>()) {
        bar->showMessage("Saved " + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), SAVED_MESSAGE_MS);
    }
}

}  // namespace orvelune
