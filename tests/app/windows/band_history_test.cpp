/*
 * Frames of known tones are fed to the band history, and its columns, marks, readouts and pixels
 * are checked. The first test goes through the application, which creates the window at Start and
 * adds columns to it even while it is hidden. The other two build a window of their own with a
 * short span and call add_frame by hand. There process_frame must come first, since add_frame is
 * given the magnitudes and peaks which that call leaves behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QTest>
#include <cmath>

#include "app/windows/band_history_window.h"
#include "core/detection/config.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/sound_files.h"
#include "support/tones.h"
#include "test_text.h"

namespace orvelune {
namespace {

using BandHistoryView = testing::AppFixture;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<int16_t> tone_frame(double freq, double amplitude) {
    return testing::tone_frame({{freq, amplitude}});
}

// Covers the window's life in the application: absent before Start, recording while hidden, shown
// by its action, and kept after closing.
TEST_F(BandHistoryView, RecordsAColumnPerFrameFromStartWhetherOrNotItIsOpen) {
    testing::QuietConsole quiet;
    app->process_frame(tone_frame(528, 40));
    EXPECT_EQ(app->band_history, nullptr) << "before the first Start there is nothing to record";

    const std::string path = (scratch.path() / "bowl.wav").string();
    testing::write_sound(path, testing::tones({{528, 40}}, 2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    app->audio.set_play_aloud(false);
    app->use_audio_file(path);
    app->start_visualization();
    ASSERT_NE(app->band_history, nullptr);
    EXPECT_FALSE(app->band_history->isVisible());
    ASSERT_TRUE(testing::wait_until([&] { return app->band_history->history().columns() >= 2; }, 3000));
    app->stop_visualization();
    // Real time must pass between Stop and Start, because the gap is recorded as columns in
    // proportion to its length.
    QTest::qWait(1200);
    app->start_visualization();
    app->stop_visualization();
    const BandHistory& wired = app->band_history->history();
    size_t stopped = 0;
    // Each stopped column adds one to the sum.
    for (size_t column = 0; column < wired.columns(); ++column) stopped += wired.stopped(column);
    EXPECT_GE(stopped, 2u) << "the time between Stop and Start takes columns";
    EXPECT_LE(stopped, 5u);
    // Taken while stopped, so the frames fed by hand below are counted from a steady base.
    const size_t recorded = app->band_history->history().columns();

    root->findChild<QAction*>("band_history_action")->trigger();
    EXPECT_TRUE(app->band_history->isVisible());
    EXPECT_EQ(app->band_history->history().columns(), recorded) << "opening it shows what was recorded";
    for (size_t frame = 1; frame <= 3; ++frame) {
        // Frames 1, 2 and 3 land in columns recorded, recorded + 1 and recorded + 2, so the 963 Hz
        // frame is the middle one.
        app->process_frame(tone_frame(frame == 2 ? 963 : 528, 40));
        EXPECT_EQ(app->band_history->history().columns(), recorded + frame);
    }
    const BandHistory& history = app->band_history->history();
    ASSERT_FALSE(history.marks(recorded + 1).empty());
    EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[history.marks(recorded + 1).front().band].label, CROWN_LABEL);
    EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[history.marks(recorded + 2).front().band].label, SOLAR_LABEL);
    // 528 Hz is loud in the picture's column and quiet a few bins away.
    const size_t bin = size_t(std::lround(528 / BIN_WIDTH_HZ));
    // A lead of 40 dB is a hundredfold in amplitude.
    EXPECT_GT(history.level_db(recorded + 2, bin), history.level_db(recorded + 2, bin + 20) + 40);
    QImage shown = app->band_history->grab().toImage();
    EXPECT_FALSE(shown.isNull());

    app->band_history->close();
    // Runs the event loop, so a window set to delete itself on closing would be gone by the next
    // check.
    QTest::qWait(50);
    ASSERT_NE(app->band_history, nullptr) << "closing hides it";
    EXPECT_FALSE(app->band_history->isVisible());
    app->process_frame(tone_frame(528, 40));
    EXPECT_EQ(app->band_history->history().columns(), recorded + 4) << "and it records on";
}

// Seven frames go into a span of four columns: columns() stays at 4 while frames() goes on
// counting to 7.
TEST_F(BandHistoryView, ScrollsOnceItsSpanIsFull) {
    ::testing::internal::CaptureStdout();
    BandHistoryWindow window(root.get(), 4);
    for (int frame = 0; frame < 7; ++frame) {
        app->process_frame(tone_frame(frame % 2 ? 963 : 528, 40));
        window.add_frame(app->session.hann_magnitudes(), FRAME_SIZE, *app->latest_peaks);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(window.history().columns(), 4u);
    EXPECT_EQ(window.history().frames(), 7u);
    // Frames 3 to 6 are kept: 963, 528, 963, 528 Hz.
    for (size_t column = 0; column < 4; ++column) {
        ASSERT_FALSE(window.history().marks(column).empty());
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[window.history().marks(column).front().band].label,
                  column % 2 ? SOLAR_LABEL : CROWN_LABEL);
    }
    window.resize(900, 400);
    EXPECT_FALSE(window.grab().toImage().isNull());
}

// Passes explicit times instead of waiting, so the columns and clock readings are known
// beforehand.
TEST_F(BandHistoryView, ShowsStoppedTimeAndReadsTimeFrequencyLevelAndBandUnderThePointer) {
    testing::QuietConsole quiet;
    BandHistoryWindow window(root.get(), 40);
    // Local time in seconds since the epoch, the unit in which add_frame and the stop and start
    // calls are given their times.
    const double start_s = QDateTime(QDate(2026, 12, 18), QTime(14, 3, 20)).toMSecsSinceEpoch() / 1000.0;
    double at_s = start_s;
    for (int frame = 0; frame < 5; ++frame, at_s += FRAME_SECONDS) {
        app->process_frame(tone_frame(528, 8000));
        window.add_frame(app->session.hann_magnitudes(), FRAME_SIZE, *app->latest_peaks, at_s);
    }
    window.listening_stopped(at_s);
    window.resize(900, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.listening_started(at_s + 20 * FRAME_SECONDS);
    app->process_frame(tone_frame(963, 40));
    // The empty list of peaks leaves this column without a detection although a tone was
    // processed, which the "detected" check below relies on.
    window.add_frame(app->session.hann_magnitudes(), FRAME_SIZE, {}, at_s + 21 * FRAME_SECONDS);
    // 5 heard columns, 20 stopped and 1 heard after the restart make 26.
    ASSERT_EQ(window.history().columns(), 26u);

    const QRect picture = window.picture_rect();
    const double column_px = double(picture.width()) / 40;
    // Columns are packed against the right edge; the + 1 is there because QRect::right() is the
    // last pixel inside. In a picture 800 pixels wide, each of the 40 columns takes 20, so 26 of
    // them leave the first 280 empty.
    const int left = picture.right() + 1 - int(26 * column_px);
    // Aims at the middle of a column, away from rounding at its edges.
    const auto x_of = [&](size_t column) { return left + int((double(column) + 0.5) * column_px); };
    const auto y_of = [&](double hz) {
        // 0 Hz lies at the bottom edge and BANDS_TOP_HZ at the top, with a linear scale between
        // them.
        return picture.top() + int(picture.height() - hz / BANDS_TOP_HZ * picture.height());
    };
    EXPECT_EQ(window.readout_at(QPoint(x_of(1), y_of(528))).substr(0, 8), "14:03:20");
    EXPECT_THAT(window.readout_at(QPoint(x_of(1), y_of(528))), HasSubstr(SOLAR_LABEL " \u00B7 detected"));
    EXPECT_THAT(window.readout_at(QPoint(x_of(1), y_of(300))), HasSubstr("no band"));
    // Columns 5 to 24 are the stopped stretch, so 10 here and 12 in the pixel check fall well
    // inside it.
    EXPECT_THAT(window.readout_at(QPoint(x_of(10), y_of(528))), HasSubstr("listening stopped"));
    EXPECT_THAT(window.readout_at(QPoint(x_of(25), y_of(528))), Not(HasSubstr("detected")));
    EXPECT_EQ(window.readout_at(picture.topLeft() - QPoint(5, 5)), "");
    EXPECT_EQ(window.readout_at(QPoint(left - 3, y_of(528))), "") << "no column yet";

    // The stopped stretch is grey stripes and says so; the tone before it is
    // bright.
    const QImage shown = window.grab().toImage();
    const QRgb stopped = shown.pixel(x_of(12), y_of(100));
    // Equal red, green and blue mean grey, whichever shade of stripe the pixel hits.
    EXPECT_EQ(qRed(stopped), qGreen(stopped));
    EXPECT_EQ(qGreen(stopped), qBlue(stopped));
    const QRgb tone = shown.pixel(x_of(1), y_of(528));
    EXPECT_GT(qRed(tone) + qGreen(tone), 300);
}

}  // namespace
}  // namespace orvelune
