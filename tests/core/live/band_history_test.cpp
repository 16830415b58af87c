/*
 * Exercises a ring of spectrum columns with a fixed span, where column 0 is the oldest kept and
 * columns() - 1 the newest. Frames and stopped time both take up columns, but stopped time does
 * not count in frames(). Levels, marks, times and the stopped flag are read back by column, and
 * the last test turns them into the text for one column and frequency.
 */
#include "core/live/band_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/detection/config.h"
#include "test_text.h"

namespace orvelune {
namespace {

std::vector<double> column_of(double level, size_t bins) {
    return std::vector<double>(bins, level);
}

TEST(BandHistory, AddsAColumnPerFrameAndScrollsTheOldestOutOnceTheSpanIsFull) {
    BandHistory history(4, 3);
    EXPECT_EQ(history.columns(), 0u);
    for (int frame = 0; frame < 5; ++frame) {
        // Level and mark both carry the frame number, so a column tells which frame it came from:
        // after five frames in a span of three, column 0 must read -20 dB and bin 2.
        history.add_frame(column_of(-10.0 * frame, 4), {{uint16_t(frame), uint8_t(frame)}});
        EXPECT_EQ(history.columns(), std::min<size_t>(frame + 1, 3));
        EXPECT_EQ(history.frames(), size_t(frame + 1));
        // The newest column is always the last one.
        EXPECT_EQ(history.level_db(history.columns() - 1, 2), -10.0 * frame);
        EXPECT_EQ(history.marks(history.columns() - 1).front().band, frame);
    }
    // Frames 2, 3 and 4 are kept, oldest first.
    for (size_t column = 0; column < 3; ++column) {
        EXPECT_EQ(history.level_db(column, 0), -10.0 * double(column + 2));
        EXPECT_EQ(history.marks(column).front().bin, column + 2);
    }
}

TEST(BandHistory, AShortFrameLeavesTheBinsItLacksAtTheFloor) {
    BandHistory history(3, 2);
    history.add_frame({-5.0}, {});
    EXPECT_EQ(history.level_db(0, 0), -5.0);
    // The bound asks for something far below real levels without fixing the floor's exact value.
    EXPECT_LT(history.level_db(0, 2), -150.0);
    EXPECT_TRUE(history.marks(0).empty());
}

TEST(BandHistory, StoppedTimeTakesAColumnPerFrameOfItAndTheNewestStayWhenTheRingIsFull) {
    struct Case {
        double gap_s;
        size_t span;
        size_t added;
        std::vector<double> kept;  // when each stopped column kept begins
    };
    // At 0.5 s a column, 2.2 s gives four whole columns and the rest is dropped, while 0.2 s and a
    // negative gap give none. In the last case 10 s would make 20 columns, but the ring holds 6:
    // the newest, from 17.0 to 19.5, are kept and counted as added. The frame that follows then
    // pushes out the one at 17.0.
    const std::vector<Case> cases = {
        {2.0, 10, 4, {10.0, 10.5, 11.0, 11.5}},
        {2.2, 10, 4, {10.0, 10.5, 11.0, 11.5}},
        {0.2, 10, 0, {}},
        {-3.0, 10, 0, {}},
        {10.0, 6, 6, {17.5, 18.0, 18.5, 19.0, 19.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap_s);
        BandHistory history(2, c.span);
        history.add_frame(column_of(-20, 2), {{1, 0}}, 9.5);
        EXPECT_EQ(history.add_stopped(10.0, 10.0 + c.gap_s, 0.5), c.added);
        history.add_frame(column_of(-30, 2), {}, 10.0 + c.gap_s + 0.5);
        EXPECT_EQ(history.frames(), 2u) << "stopped time is not a frame";
        // The 2 stands for the frames before and after the gap. In the last case min(6, 6 + 2) is
        // 6, the first frame having scrolled out.
        EXPECT_EQ(history.columns(), std::min(c.span, c.added + 2));
        std::vector<double> kept;
        for (size_t column = 0; column < history.columns(); ++column) {
            if (!history.stopped(column)) continue;
            kept.push_back(history.at_s(column));
            EXPECT_TRUE(history.marks(column).empty());
            EXPECT_LT(history.level_db(column, 0), -150.0);
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_FALSE(history.stopped(history.columns() - 1));
        EXPECT_EQ(history.at_s(history.columns() - 1), 10.0 + c.gap_s + 0.5);
    }
}

TEST(BandHistory, TheReadoutTellsTimeFrequencyLevelBandAndADetectionWithinABin) {
    BandHistory history(band_picture_bins(), 4);
    std::vector<double> levels(history.bins(), -100.0);
    // The bin nearest to 528 Hz holds both the level and the mark, so the readout at 528.0 must
    // find them from the frequency alone.
    const auto tone_bin = uint16_t(std::lround(528 / BIN_WIDTH_HZ));
    levels[tone_bin] = -12.25;
    history.add_frame(levels, {{tone_bin, 3}}, 100.0);
    history.add_stopped(100.0, 101.0, FRAME_SECONDS);

    // The level -12.25 is an exact tie and prints as -12.2, the even digit.
    EXPECT_EQ(band_history_readout(history, 0, 528.0, "14:03:27"),
              "14:03:27 \u00B7 528.0 Hz \u00B7 -12.2 dB FS \u00B7 " SOLAR_LABEL " \u00B7 detected");
    EXPECT_EQ(band_history_readout(history, 0, 300.0, "14:03:27"),
              "14:03:27 \u00B7 300.0 Hz \u00B7 -100.0 dB FS \u00B7 no band");
    EXPECT_THAT(band_history_readout(history, 0, 528.0 + 3 * BIN_WIDTH_HZ, "x"),
                ::testing::Not(::testing::HasSubstr("detected")));
    // A stopped column has no sound to describe, so the readout leaves out frequency, level and
    // band whatever frequency is asked for.
    EXPECT_EQ(band_history_readout(history, history.columns() - 1, 528.0, "14:03:28"),
              "14:03:28 \u00B7 listening stopped");
}

}  // namespace
}  // namespace orvelune
