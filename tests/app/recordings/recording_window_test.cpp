/*
 * Recordings are synthesized into the scratch directory, handed to app->recordings->analyze, and
 * judged by the windows and tables then found under root by object name. Analysis goes on after
 * analyze returns, so a test must wait for busy() to fall before it reads a report. Band rows are
 * checked against a direct analyze_recording call on the same file, which makes that a test of the
 * display rather than of the analysis. The tests of saved sound go the other way: frames pass
 * through process_frame, are saved as a WAV, and the file is read back and analyzed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/recordings/recording_analyzer.h"
#include "app/widgets/band_colours.h"
#include "app/windows/window_chrome.h"
#include "core/decoding/audio_file_reader.h"
#include "core/detection/alert_system.h"
#include "core/recording/recording_analysis.h"
#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/sound_files.h"
#include "support/voices.h"
#include "test_text.h"

namespace orvelune {
namespace {

// Adds what the report tests repeat: a recording on disk and a fresh lookup of the reports. Both
// rest on scratch and root, which come from AppFixture.
class RecordingWindow : public testing::AppFixture {
protected:
    // Returns the full path, which analyze takes; window titles show just the file name.
    std::string write(const std::string& name, const testing::Sound& sound) {
        const std::string path = (scratch.path() / name).string();
        testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }
    // Searches the whole tree under root at each call and finds hidden reports too, so a test that
    // means open ones must also ask isVisible().
    QList<QWidget*> reports() const { return root->findChildren<QWidget*>("recording_report"); }
};

// Follows one recording from analysis to report and on to the review window. The two tones lie in
// different bands, so two band rows and two tone rows are expected.
TEST_F(RecordingWindow, AReportWindowShowsTheBandsTheAnalysisFinds) {
    testing::Sound sound = testing::tones({{528, 800}, {963, 300}}, 4.0);
    testing::add_noise(sound, 5, 1);
    const std::string path = write("two tones.wav", sound);

    QAction* action = root->findChild<QAction*>("analyze_recording");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Open));

    app->recordings->analyze({path});
    // Both conditions matter: a report may exist while work goes on, and an idle analyzer alone
    // does not prove that a report was made.
    ASSERT_TRUE(testing::wait_until([&] { return reports().size() == 1 && !app->recordings->busy(); }, 20000));
    QWidget* report = reports().front();
    EXPECT_EQ(report->windowTitle(), "Recording: two tones.wav");
    EXPECT_TRUE(report->isVisible());
    EXPECT_TRUE(report->findChild<QLabel*>("recording_title")->text().contains("0:04.00"));
    const QWidget* picture = report->findChild<QWidget*>("timeline_picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_GT(picture->height(), 100);

    const RecordingAnalysis expected = analyze_recording(path);
    auto* table = report->findChild<QTableWidget*>("band_table");
    ASSERT_NE(table, nullptr);
    // The row counts are asserted, not just expected, because the loop dereferences the items of
    // each row.
    ASSERT_EQ(table->rowCount(), int(expected.bands.size()));
    ASSERT_EQ(expected.bands.size(), 2u);
    for (int row = 0; row < table->rowCount(); ++row) {
        const BandSummary& band = expected.bands[size_t(row)];
        // band.band is an index into CHAKRA_FREQUENCY_BANDS, which supplies the label and colour
        // that the summary itself is not asked for.
        const FrequencyBand& info = CHAKRA_FREQUENCY_BANDS[size_t(band.band)];
        EXPECT_EQ(table->item(row, 0)->text().toStdString(), info.label);
        EXPECT_EQ(table->item(row, 0)->foreground().color(), band_colour_on_black(info.color));
        EXPECT_EQ(table->item(row, 0)->background().color(), QColor(Qt::black)) << "read on black, as drawn";
        EXPECT_EQ(table->item(row, 1)->text().toLongLong(), band.detections);
        EXPECT_EQ(table->item(row, 5)->text().toStdString(), format_fixed(*band.peak_hz, 2));
        EXPECT_EQ(table->item(row, 6)->text().toStdString(), cents_text(*band.cents));
        // Both sines lie in their bands themselves; a band reached by an overtone reads "harmonic"
        // instead, as in the voice test below.
        EXPECT_EQ(table->item(row, 8)->text(), "at frequency");
    }
    auto* tones = report->findChild<QTableWidget*>("tone_table");
    ASSERT_NE(tones, nullptr);
    ASSERT_EQ(tones->rowCount(), 2);
    // 528 Hz is both the lower and the stronger tone, so this row order would hold under sorting
    // by either.
    EXPECT_EQ(tones->item(0, 0)->text(), "528.00");
    EXPECT_EQ(tones->item(1, 1)->text().toStdString(), CROWN_LABEL);
    // y() is relative to the parent widget, so the comparison relies on both tables sharing a
    // parent.
    EXPECT_LT(tones->y(), table->y()) << "the steady tones come above the bands";
    const QString tuning = report->findChild<QLabel*>("tuning_text")->text();
    // The review's one-bin share comes with the review, not beside the concert pitch.
    EXPECT_EQ(tuning, "Concert pitch: too few distinct notes: 528.0 and 963.0 Hz");

    EXPECT_EQ(report->findChild<QTableWidget*>("note_table"), nullptr) << "two sines hold no note";

    report->findChild<QPushButton*>("show_review")->click();
    // The review is looked up under root, not under the report whose button opened it.
    QWidget* review = root->findChild<QWidget*>("review_window");
    ASSERT_NE(review, nullptr);
    EXPECT_TRUE(review->isVisible());
}

// Three requests for two files must leave two open reports. Each of the two closing keys then
// closes one of them.
TEST_F(RecordingWindow, OneReportPerRecordingCascadedAndClosedByEscapeOrCtrlW) {
    const std::string first = write("first.wav", testing::tones({{528, 800}}, 1.0));
    const std::string second = write("second.wav", testing::tones({{963, 800}}, 1.0));
    app->recordings->analyze({first, second, first});
    ASSERT_TRUE(testing::wait_until([&] { return !app->recordings->busy(); }, 20000));
    // Lets the event loop run on, so that events still pending when busy() falls are handled
    // before the windows are counted.
    QTest::qWait(100);
    QList<QWidget*> open;
    for (QWidget* report : reports()) {
        if (report->isVisible()) open.push_back(report);
    }
    ASSERT_EQ(open.size(), 2) << "analyzing a recording again replaces its report";
    // Two windows could still be two reports of one recording; differing files rule that out.
    EXPECT_NE(open[0]->property("recording_file"), open[1]->property("recording_file"));

    // Smaller windows than reports, which fill this test screen: each steps
    // down and to the right of the last.
    QWidget a(root.get(), Qt::Window);
    QWidget b(root.get(), Qt::Window);
    a.resize(200, 150);
    b.resize(200, 150);
    // If a lands 30 pixels in from root's corner, b must land 60 in: the step from a to b equals
    // the step from root to a.
    cascade_from(root.get(), &a, 0);
    cascade_from(root.get(), &b, 1);
    EXPECT_EQ(b.pos() - a.pos(), a.pos() - root->frameGeometry().topLeft());
    // The equality above would also hold with all three corners in one place, so a real step to
    // the right is asked for as well.
    EXPECT_GT(b.pos().x(), a.pos().x());

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        QWidget* report = nullptr;
        for (QWidget* candidate : reports()) {
            if (candidate->isVisible()) report = candidate;
        }
        ASSERT_NE(report, nullptr);
        // Window shortcuts fire in the active window, so the report must be active before the keys
        // are sent.
        report->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(report));
        QTest::keySequence(report, keys);
        EXPECT_FALSE(report->isVisible()) << keys.toString().toStdString() << " closes the report";
    }
}

// Cancels in the middle of a queue, then checks that the queue is dropped and that the analyzer
// still takes new work.
TEST_F(RecordingWindow, CancelStopsTheAnalysisWithinHalfASecond) {
    // Resampling 48 kHz stereo makes each recording take a while.
    const testing::Sound sound = testing::with_channels(testing::tones({{528, 800}}, 120.0, 48000), 2);
    const std::string first = (scratch.path() / "long.flac").string();
    testing::write_sound(first, sound, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Six entries name the same two-minute file, which queues twelve minutes of audio for the cost
    // of writing one file.
    const std::vector<std::string> paths(6, first);
    app->recordings->analyze(paths);
    // Progress of at least 1 shows that analysis is under way, so the click interrupts real work.
    ASSERT_TRUE(testing::wait_until([&] { return app->recordings->progress_bar()->value() >= 1; }, 20000));
    EXPECT_TRUE(app->recordings->progress_label()->text().startsWith("Analyzing long.flac: "))
        << app->recordings->progress_label()->text().toStdString();
    EXPECT_TRUE(app->recordings->progress_label()->isVisibleTo(root.get()));

    QElapsedTimer timer;
    timer.start();
    app->recordings->cancel_button()->click();
    // The wait is far longer than the limit, so a slow cancel usually fails on the next line with
    // its measured time instead of as a bare timeout.
    ASSERT_TRUE(testing::wait_until([&] { return !app->recordings->busy(); }, 5000));
    EXPECT_LE(timer.elapsed(), 500);
    QTest::qWait(200);
    EXPECT_LT(reports().size(), 2) << "the recordings waiting were dropped";
    EXPECT_FALSE(app->recordings->progress_label()->isVisibleTo(root.get()));

    app->recordings->analyze({first});
    EXPECT_TRUE(testing::wait_until([&] { return !reports().empty() && !app->recordings->busy(); }, 20000))
        << "a recording asked for after Cancel is analyzed";
}

// The broken file goes first, so a failure that stopped the queue would leave the good one without
// a report.
TEST_F(RecordingWindow, ABrokenFileGivesAMessageAndTheNextFileItsReport) {
    const std::string broken = (scratch.path() / "broken.wav").string();
    // The text opens with the four letters of a WAV header but has no valid header after them. The
    // temporary stream closes at the end of the statement, so the file is complete before it is
    // analyzed.
    std::ofstream(broken) << "RIFF this is not a recording at all";
    const std::string good = write("good.wav", testing::tones({{432, 600}}, 2.0));
    app->recordings->analyze({broken, good});
    ASSERT_TRUE(testing::wait_until([&] { return reports().size() == 1 && !app->recordings->busy(); }, 20000));
    auto* message = root->findChild<QMessageBox*>("analysis_failed");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "The recording could not be analyzed.");
    // The path may stand in either text of the box, so the test holds whichever one carries the
    // details.
    EXPECT_TRUE(message->informativeText().startsWith(QString::fromStdString(broken) + ": ") ||
                message->detailedText().startsWith(QString::fromStdString(broken) + ": "));
    EXPECT_EQ(reports().front()->windowTitle(), "Recording: good.wav");
}

}  // namespace
}  // namespace orvelune

namespace orvelune {
namespace {

using RecentSoundSave = testing::AppFixture;

// Adds a small pattern that depends on the seed, so frames of the same tone differ and a swapped
// pair would show. Seed 2 adds 0, 2, 4, 1, 3 and repeats; seeds 0 and 5 add nothing.
std::vector<int16_t> frame_of_tone(double freq, int seed) {
    std::vector<double> samples = testing::tone_samples({{freq, 60, double(seed)}}, FRAME_SIZE);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] += double((n * size_t(seed)) % 5);
    return testing::as_int16(samples);
}

// Compares the saved file with the frames sample for sample, then compares the bands found in it
// with those the live path wrote to the alert log.
TEST_F(RecentSoundSave, TheWavHoldsTheFramesReadNewestLastAndAnalyzingItFindsTheAlertedBands) {
    ::testing::internal::CaptureStdout();
    std::vector<int16_t> heard;
    const double tones[] = {528, 741, 963};
    for (int frame = 0; frame < 6; ++frame) {
        // The six frames run 528, 741, 963 and then the same again, with a new seed each time.
        const std::vector<int16_t> samples = frame_of_tone(tones[frame % 3], frame);
        app->process_frame(samples);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    ::testing::internal::GetCapturedStdout();
    const std::string path = (scratch.path() / "recent.wav").string();
    ASSERT_TRUE(app->exports.save_recent_sound(path));

    AudioFileReader reader(path);
    // The spare 100 samples let a file that is too long show up as a longer vector; a buffer of
    // the exact size would cut the surplus off unseen.
    std::vector<int16_t> saved(heard.size() + 100);
    saved.resize(reader.read(saved.data(), saved.size()));
    EXPECT_EQ(saved, heard);

    std::set<std::string> alerted;
    for (const std::string& line : scratch.lines_of(ALERT_LOG_FILE)) {
        for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
            // The space after the label keeps a label from matching a longer one that begins with
            // it. The set folds repeated alerts into one entry.
            if (line.find("ALERT: " + band.label + " ") != std::string::npos) alerted.insert(band.label);
        }
    }
    // Without this count, two empty sets would pass the comparison below.
    EXPECT_EQ(alerted.size(), 3u);
    std::set<std::string> analyzed;
    for (const BandSummary& band : analyze_recording(path).bands) {
        analyzed.insert(CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label);
    }
    EXPECT_EQ(analyzed, alerted);
}

TEST_F(RecentSoundSave, NothingReadYetGivesAMessageAndNoFile) {
    const std::string path = (scratch.path() / "recent.wav").string();
    EXPECT_FALSE(app->exports.save_recent_sound(path));
    EXPECT_NE(root->findChild<QMessageBox*>("save_failed"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A voice toning 528 Hz with vibrato: its held note in a table of its own,
// under no steady tone; the bands its second partial sweeps through read as
// that partial.
TEST_F(RecordingWindow, AVoicesHeldNoteHasItsRowAndItsPartialsTheirBands) {
    std::vector<double> samples;
    testing::add_voice(samples, {528.0, 40.0, 5.8}, 0, 6.0);
    testing::Sound sound{44100, 1, samples};
    testing::add_noise(sound, 20, 2);
    const std::string path = write("toning.wav", sound);
    app->recordings->analyze({path});
    ASSERT_TRUE(testing::wait_until([&] { return reports().size() == 1 && !app->recordings->busy(); }, 20000));
    QWidget* report = reports().front();
    auto* notes = report->findChild<QTableWidget*>("note_table");
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->rowCount(), 1);
    // Cents measure a ratio: 5 cents at 528 Hz is about 1.5 Hz.
    EXPECT_NEAR(cents_between(notes->item(0, 0)->text().toDouble(), 528.0), 0.0, 5.0);
    // With A4 at 440 Hz, C5 is 523.25 Hz, and 528 Hz lies about 16 cents above it.
    EXPECT_TRUE(notes->item(0, 1)->text().startsWith("C5 ")) << notes->item(0, 1)->text().toStdString();
    EXPECT_EQ(notes->item(0, 2)->text().toStdString(), SOLAR_LABEL);
    EXPECT_TRUE(notes->item(0, 4)->text().startsWith("vibrato \u00B1")) << notes->item(0, 4)->text().toStdString();
    auto* bands = report->findChild<QTableWidget*>("band_table");
    ASSERT_NE(bands, nullptr);
    int harmonic_rows = 0;
    for (int row = 0; row < bands->rowCount(); ++row) {
        if (bands->item(row, 8)->text() != "harmonic") continue;
        ++harmonic_rows;
        // The prefix ends after "528.", which fixes the whole hertz of the fundamental and leaves
        // its decimals free.
        EXPECT_TRUE(bands->item(row, 8)->toolTip().startsWith("harmonic: the 2nd harmonic of 528."))
            << bands->item(row, 8)->toolTip().toStdString();
    }
    // The loop skips rows of other kinds, so without this count it could pass having checked
    // nothing.
    EXPECT_GE(harmonic_rows, 1);
}

}  // namespace
}  // namespace orvelune
