#include <gtest/gtest.h>

#include <QAction>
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

std::vector<int16_t> tone_frame(double freq, double amplitude) {
    return testing::tone_frame({{freq, amplitude}});
}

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
    const size_t recorded = app->band_history->history().columns();

    root->findChild<QAction*>("band_history_action")->trigger();
    EXPECT_TRUE(app->band_history->isVisible());
    EXPECT_EQ(app->band_history->history().columns(), recorded) << "opening it shows what was recorded";
    for (size_t frame = 1; frame <= 3; ++frame) {
        app->process_frame(tone_frame(frame == 2 ? 963 : 528, 40));
        EXPECT_EQ(app->band_history->history().columns(), recorded + frame);
    }
    const BandHistory& history = app->band_history->history();
    ASSERT_FALSE(history.marks(recorded + 1).empty());
    EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[history.marks(recorded + 1).front().band].label, CROWN_LABEL);
    EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[history.marks(recorded + 2).front().band].label, SOLAR_LABEL);
    // 528 Hz is loud in the picture's column and quiet a few bins away.
    const size_t bin = size_t(std::lround(528 / BIN_WIDTH_HZ));
    EXPECT_GT(history.level_db(recorded + 2, bin), history.level_db(recorded + 2, bin + 20) + 40);
    QImage shown = app->band_history->grab().toImage();
    EXPECT_FALSE(shown.isNull());

    app->band_history->close();
    QTest::qWait(50);
    ASSERT_NE(app->band_history, nullptr) << "closing hides it";
    EXPECT_FALSE(app->band_history->isVisible());
    app->process_frame(tone_frame(528, 40));
    EXPECT_EQ(app->band_history->history().columns(), recorded + 4) << "and it records on";
}

TEST_F(BandHistoryView, ScrollsOnceItsSpanIsFull) {
    ::testing::internal::CaptureStdout();
    BandHistoryWindow window(root.get(), 4);
    for (int frame = 0; frame < 7; ++frame) {
        app->process_frame(tone_frame(frame % 2 ? 963 : 528, 40));
        window.add_frame(tone_frame(frame % 2 ? 963 : 528, 40), *app->latest_peaks);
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

}  // namespace
}  // namespace orvelune
