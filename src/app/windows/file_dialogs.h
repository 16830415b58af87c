#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvelune {

// What a dialog is for. Each kind starts in the folder last used for that
// kind in this run (nothing is kept between runs), so saving a table in the
// music folder does not send the next export, or the next folder analysis,
// there too.
enum class FileKind {
    Recording,    // a recording opened to analyze or to play
    Folder,       // a folder of recordings analyzed
    Report,       // a recording's report, picture or a library's table
    Spectrum,     // the live spectrum as CSV
    Plots,        // the live plots as PNG
    RecentSound,  // the last minutes of sound as WAV
    Review,       // the review as text
};

// Open and save dialogs. Save dialogs suggest a name with its extension and
// add the chosen filter's extension to a name typed without one. Each
// returns empty when the user cancels.
QString choose_save_path(QWidget* parent, FileKind kind, const QString& caption, const QString& suggested_name,
                         const QString& filters);
QStringList choose_open_paths(QWidget* parent, FileKind kind, const QString& caption, const QString& filters);
QString choose_open_path(QWidget* parent, FileKind kind, const QString& caption, const QString& filters);
QString choose_folder(QWidget* parent, FileKind kind, const QString& caption);
// The folder the next dialog of that kind starts in.
QString start_folder(FileKind kind);

// "Recordings (*.wav *.flac …);;All files (*)": every extension libsndfile
// reads.
QString recordings_filter();
// "{stem} 2026-12-16 10-42.{extension}", for what is saved from the live
// session; no colons, which some file systems refuse.
QString dated_name(const QString& stem, const QString& extension);
// The first extension a filter names: "txt" for "Text (*.txt)"; empty for
// "All files (*)".
QString filter_extension(const QString& filter);
// `path` with filter_extension(filter) added when its file name has none.
QString with_extension(const QString& path, const QString& filter);
// Says in the main window's status bar where the file was saved.
void tell_saved(QWidget* window, const QString& path);

}  // namespace orvelune
