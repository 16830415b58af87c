/*
 * Writes sound files into a scratch folder, has the app analyze the folder, and reads the library
 * window that results: one table row per recording, which can be sorted and filtered and which
 * opens a report. analyze_folder returns before the work is done, so the tests wait for a
 * condition, with a time limit, before they look at the windows. The second test covers the other
 * endings: a folder without recordings brings up a notice, and a cancelled run still shows the
 * files it had finished.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/recordings/recording_analyzer.h"
#include "core/report/library_summary.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

class LibraryWindow : public testing::AppFixture {
protected:
    // The name may hold a subfolder, as in "b/528 tone.wav"; missing folders are created first.
    // The amplitude is the same for each tone, so files differ in frequency and length only.
    void write(const std::string& name, double freq, double seconds) {
        const std::filesystem::path path = scratch.path() / "Music" / name;
        std::filesystem::create_directories(path.parent_path());
        testing::write_sound(path.string(), testing::tones({{freq, 3000}}, seconds), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
    std::string folder() const { return (scratch.path() / "Music").string(); }
    // Finds windows by object name among the children of the root. A closed window is still
    // counted until it is deleted.
    QList<QWidget*> windows(const char* name) const { return root->findChildren<QWidget*>(name); }
    // Asks the model the view is showing, so row numbers follow the current sorting and filter, as
    // on the screen.
    static QString cell(QTableView* table, int row, int column) {
        return table->model()->data(table->model()->index(row, column)).toString();
    }
};

TEST_F(LibraryWindow, AFolderBecomesOneSortableFilterableTableWhoseRowsOpenTheirReports) {
    write("b/528 tone.wav", 528, 3.0);
    write("a/963 tone.wav", 963, 2.0);
    write("c/432 long.wav", 432, 4.0);
    write("c/1000 Hz.wav", 1000, 1.0);
    // These two files mark the border of what counts as a recording. The broken one has a sound
    // file's name and must appear as a row; the picture must not, which makes 4 tones + 1 = 5
    // rows.
    std::ofstream(scratch.path() / "Music" / "a" / "broken.wav") << "RIFF and nothing";
    std::ofstream(scratch.path() / "Music" / "cover.jpg") << "a picture";
    ASSERT_NE(root->findChild<QAction*>("analyze_folder"), nullptr);

    app->recordings->analyze_folder(folder());
    ASSERT_TRUE(
        testing::wait_until([&] { return windows("library_window").size() == 1 && !app->recordings->busy(); }, 20000));
    QWidget* library = windows("library_window").front();
    EXPECT_EQ(library->windowTitle(), "Library: Music");
    EXPECT_TRUE(windows("recording_report").empty()) << "a folder opens one window, not one per file";
    auto* table = library->findChild<QTableView*>("library_table");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->model()->rowCount(), 5);
    // Each file by its path below the folder, sorted with numbers as numbers.
    EXPECT_EQ(cell(table, 0, 0), "a/963 tone.wav");
    EXPECT_EQ(cell(table, 1, 0), "a/broken.wav");
    EXPECT_FALSE(cell(table, 1, int(summary_columns().size()) - 1).isEmpty())
        << "a broken file is a row with its error";
    EXPECT_EQ(cell(table, 2, 0), "b/528 tone.wav");
    EXPECT_EQ(cell(table, 2, 3), "528.00 Hz (528 Hz row, +0.0 \u00A2)");
    // Compared as plain text, "1000" would come before "432". The numeric order puts 432 first.
    EXPECT_EQ(cell(table, 3, 0), "c/432 long.wav");
    EXPECT_EQ(cell(table, 4, 0), "c/1000 Hz.wav");

    // The tones last 4, 3, 2 and 1 seconds, so in descending order 963 tone.wav with its 2 seconds
    // comes third, in row 2.
    table->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(cell(table, 0, 0), "c/432 long.wav") << "the longest first";
    EXPECT_EQ(cell(table, 2, 0), "a/963 tone.wav");

    auto* filter = library->findChild<QLineEdit*>("library_filter");
    QTest::keyClicks(filter, "c/");
    EXPECT_EQ(table->model()->rowCount(), 2) << "the subfolder is part of what the filter reads";
    filter->clear();
    // Typed in capitals to show that case does not matter. The field is cleared first because
    // keyClicks adds to the text already there.
    QTest::keyClicks(filter, "TONE");
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(library->findChild<QLabel*>("library_count")->text(), "2 of 5 recordings");

    // With filter and sorting both on, row 0 is 528 tone.wav, 3 seconds against 2. A row number
    // used on the unsorted list would open some other file, and the title check would show it.
    const QModelIndex first = table->model()->index(0, 2);
    emit table->doubleClicked(first);
    ASSERT_TRUE(testing::wait_until([&] { return windows("recording_report").size() == 1; }, 20000));
    EXPECT_EQ(windows("recording_report").front()->windowTitle(),
              "Recording: " + QFileInfo(cell(table, 0, 0)).fileName());

    // Enter on a row opens its report too.
    windows("recording_report").front()->close();
    // Gives the closed report time to be deleted. If it were still there, the next wait for one
    // report would be met at once by the old one.
    QTest::qWait(50);
    library->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(library));
    table->setFocus();
    // Row 1 this time, so the report opened by the key belongs to a different file from the one
    // opened by double-click.
    table->setCurrentIndex(table->model()->index(1, 0));
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(testing::wait_until([&] { return windows("recording_report").size() == 1; }, 20000));
    EXPECT_EQ(windows("recording_report").front()->windowTitle(),
              "Recording: " + QFileInfo(cell(table, 1, 0)).fileName());
}

TEST_F(LibraryWindow, CancelKeepsTheFilesDoneAndAFolderWithoutRecordingsSaysSo) {
    std::filesystem::create_directories(scratch.path() / "Empty");
    std::ofstream(scratch.path() / "Empty" / "notes.txt") << "no sound here";
    app->recordings->analyze_folder((scratch.path() / "Empty").string());
    ASSERT_TRUE(testing::wait_until([&] { return !app->recordings->busy(); }, 20000));
    // The extra wait gives a library window that opens late the chance to appear and fail the next
    // check.
    QTest::qWait(100);
    EXPECT_TRUE(windows("library_window").empty());
    QWidget* notice = root->findChild<QWidget*>("no_recordings");
    ASSERT_NE(notice, nullptr);

    // A short file that comes before the long ones in order, so it is finished by the time the
    // first long one is reached.
    write("a.wav", 528, 1.0);
    // Resampling 48 kHz stereo makes each recording take a while.
    const testing::Sound slow = testing::with_channels(testing::tones({{432, 3000}}, 120.0, 48000), 2);
    for (int i = 0; i < 4; ++i) {
        testing::write_sound((scratch.path() / "Music" / ("long" + std::to_string(i) + ".flac")).string(), slow,
                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    }
    app->recordings->analyze_folder(folder());
    // Waiting for "2 of 5" fixes the moment of the cancel: a.wav is done and long0.flac is in
    // progress with three more behind it.
    ASSERT_TRUE(testing::wait_until(
        [&] { return app->recordings->progress_label()->text().startsWith("Analyzing long0.flac (2 of 5): "); }, 20000))
        << app->recordings->progress_label()->text().toStdString();
    app->recordings->cancel();
    ASSERT_TRUE(testing::wait_until([&] { return windows("library_window").size() == 1; }, 20000));
    auto* table = windows("library_window").front()->findChild<QTableView*>("library_table");
    // At least a.wav has to be there, and at least one file missing. Whether the file in progress
    // at the cancel still gets its row is left open.
    EXPECT_GE(table->model()->rowCount(), 1);
    EXPECT_LT(table->model()->rowCount(), 5);
}

}  // namespace
}  // namespace orvelune
