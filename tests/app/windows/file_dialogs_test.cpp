/*
 * Checks the names and folders that the file dialogs offer, first on the text helpers alone and
 * then through the main window's save actions. trigger() returns only when its dialog is done, so
 * answer_next_dialog() has to be called before it: its timer ticks inside the dialog's event loop,
 * looks at the dialog and closes it. What the answer saw comes back in strings captured by
 * reference and is compared after trigger() returns.
 */
#include "app/windows/file_dialogs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <regex>

#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/tones.h"

namespace orvelune {
namespace {

// An extension already in the name wins over the filter: take.flac stays as it is under the WAV
// filter. Only the last part of the path counts, so the dot in v1.2 is not taken for an extension,
// and "All files (*)" has none to add.
TEST(SaveNames, AnExtensionIsAddedOnlyWhereTheNameHasNone) {
    const struct {
        const char* path;
        const char* filter;
        const char* saved;
    } cases[] = {
        {"/home/ann/recent", "WAV sound (*.wav)", "/home/ann/recent.wav"},
        {"/home/ann/recent.wav", "WAV sound (*.wav)", "/home/ann/recent.wav"},
        {"/home/ann/take.flac", "WAV sound (*.wav)", "/home/ann/take.flac"},
        {"/home/ann/bowl report", "Text (*.txt)", "/home/ann/bowl report.txt"},
        {"/home/ann/v1.2/notes", "CSV (*.csv)", "/home/ann/v1.2/notes.csv"},
        {"/home/ann/notes", "All files (*)", "/home/ann/notes"},
    };
    for (const auto& example : cases) {
        EXPECT_EQ(with_extension(example.path, example.filter).toStdString(), example.saved) << example.path;
    }
    EXPECT_TRUE(std::regex_match(dated_name("recent sound", "wav").toStdString(),
                                 std::regex(R"(recent sound \d{4}-\d\d-\d\d \d\d-\d\d\.wav)")));
    const std::string filter = recordings_filter().toStdString();
    // The blank after each pattern belongs to the search. Without it a longer extension that
    // merely begins the same way would match.
    for (const char* pattern : {"*.wav ", "*.flac ", "*.ogg ", "*.aiff "}) {
        EXPECT_NE(filter.find(pattern), std::string::npos) << pattern;
    }
    // ";;" is what Qt puts between filters, and the expected text is 15 characters long, so "All
    // files" must be the last choice.
    EXPECT_EQ(filter.substr(filter.size() - 15), ";;All files (*)");
}

class SaveDialogs : public testing::AppFixture {
protected:
    // Answers the next file dialog once it is open: `answer` looks at it
    // and picks a file, or returns false to cancel.
    void answer_next_dialog(std::function<bool(QFileDialog*)> answer) {
        auto* poll = new QTimer(root.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            // qobject_cast gives null while no modal window is open and for one that is not a file
            // dialog. The tick then does nothing and the next one looks again 20 ms later.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // One timer answers one dialog. It is deleted later, not at once, because this lambda
            // is running from the timer's own signal and still needs its captures.
            poll->deleteLater();
            // accept() is protected in QFileDialog but public in QDialog. The cast makes the call
            // possible, and being virtual it still runs the file dialog's version.
            if (answer(dialog))
                static_cast<QDialog*>(dialog)->accept();
            else
                dialog->reject();
        });
        poll->start(20);
    }
    QAction* save_sound() const { return root->findChild<QAction*>("save_recent_sound"); }
};

// Save recent sound suggests a dated name, adds ".wav" to a name typed
// without it, says where it saved, and the next dialog opens in that folder.
TEST_F(SaveDialogs, SuggestANameAddTheExtensionSayWhereAndRememberTheFolder) {
    testing::QuietConsole quiet;
    // There has to be some sound to save, or the action stays greyed and no dialog opens.
    app->process_frame(testing::tone_frame({{528, 40}}));
    std::filesystem::create_directory(scratch.path() / "takes");
    ASSERT_TRUE(testing::wait_until([&] { return save_sound()->isEnabled(); }, 2000));

    std::string suggested;
    std::string first_folder;
    answer_next_dialog([&](QFileDialog* dialog) {
        suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName().toStdString();
        first_folder = dialog->directory().absolutePath().toStdString();
        // Typed as a user types it into the name box.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Returning false cancels the dialog, so a missing name box shows up as failed checks
        // below and not as a test stuck in an open dialog.
        if (!name) return false;
        name->setText((scratch.path() / "takes" / "recent").c_str());
        return true;
    });
    save_sound()->trigger();
    EXPECT_TRUE(std::regex_match(suggested, std::regex(R"(recent sound \d{4}-\d\d-\d\d \d\d-\d\d\.wav)"))) << suggested;
    // canonical() resolves symbolic links. The working folder is reported with its links resolved,
    // while scratch.path() may still contain some.
    EXPECT_EQ(first_folder, std::filesystem::canonical(scratch.path()).string()) << "the working folder at first";
    const std::filesystem::path saved = scratch.path() / "takes" / "recent.wav";
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "takes" / "recent"));
    EXPECT_EQ(app->chrome.status_bar->currentMessage().toStdString(), "Saved " + saved.string());

    std::string second_folder;
    // This answer cancels, since the folder the dialog opens in is all that is wanted from it.
    answer_next_dialog([&](QFileDialog* dialog) {
        second_folder = dialog->directory().absolutePath().toStdString();
        return false;
    });
    save_sound()->trigger();
    EXPECT_EQ(second_folder, std::filesystem::canonical(scratch.path() / "takes").string())
        << "the folder last used in this run";

    // Other kinds of file keep their own folders: the spectrum and a folder
    // to analyze still start in the working folder.
    for (const FileKind kind : {FileKind::Spectrum, FileKind::Folder, FileKind::Recording, FileKind::Report}) {
        EXPECT_EQ(start_folder(kind).toStdString(),
                  std::filesystem::canonical(std::filesystem::current_path()).string());
    }
    std::string spectrum_folder;
    answer_next_dialog([&](QFileDialog* dialog) {
        spectrum_folder = dialog->directory().absolutePath().toStdString();
        return false;
    });
    root->findChild<QAction*>("save_spectrum")->trigger();
    EXPECT_EQ(spectrum_folder, std::filesystem::canonical(scratch.path()).string());
}

}  // namespace
}  // namespace orvelune
