#include "core/live/band_history.h"

#include <gtest/gtest.h>

namespace orvelune {
namespace {

std::vector<double> column_of(double level, size_t bins) {
    return std::vector<double>(bins, level);
}

TEST(BandHistory, AddsAColumnPerFrameAndScrollsTheOldestOutOnceTheSpanIsFull) {
    BandHistory history(4, 3);
    EXPECT_EQ(history.columns(), 0u);
    for (int frame = 0; frame < 5; ++frame) {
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
    EXPECT_LT(history.level_db(0, 2), -150.0);
    EXPECT_TRUE(history.marks(0).empty());
}

}  // namespace
}  // namespace orvelune
