/*
 * Feeds a DetectionLog peaks that can be computed again from the frame number, then reads them
 * back and compares each with a fresh computation. The same log is read between appends, moved and
 * appended to again, so reading must leave it able to grow. A log built with false is checked for
 * its count alone.
 */
#include "core/recording/detection_log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace orvelune {
namespace {

// Frame n yields n % 4 peaks, so empty frames occur too; the eighths are exact in a double, which
// lets the readback compare with equality.
std::vector<BandPeak> peaks_of(int64_t frame) {
    std::vector<BandPeak> peaks;
    for (int64_t i = 0; i < frame % 4; ++i) {
        peaks.push_back({double(frame) + double(i) / 8, 1000.0 * double(i + 1), &CHAKRA_FREQUENCY_BANDS[size_t(i)]});
    }
    return peaks;
}

// Reads everything back and checks it against peaks_of, frame by frame.
void expect_frames(const DetectionLog& log, int64_t frames) {
    std::vector<Detection> seen;
    log.for_each([&](const Detection& detection) { seen.push_back(detection); });
    ASSERT_EQ(long(seen.size()), log.size());
    size_t at = 0;
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (const BandPeak& peak : peaks_of(frame)) {
            ASSERT_LT(at, seen.size());
            const Detection& got = seen[at++];
            ASSERT_EQ(got.frame, frame);
            ASSERT_EQ(got.freq, peak.freq);
            ASSERT_EQ(got.magnitude, peak.mag);
            // The log stores a band index where the peak holds a pointer into the table; the
            // subtraction turns one into the other.
            ASSERT_EQ(got.band, int(peak.band - CHAKRA_FREQUENCY_BANDS.data()));
        }
    }
    EXPECT_EQ(at, seen.size());
}

TEST(DetectionLog, GivesBackEveryDetectionInOrderAlsoAfterMoreAreAddedAndWhenMoved) {
    DetectionLog log;
    expect_frames(log, 0);
    int64_t frame = 0;
    // Frame 9000 has no peaks (9000 % 4 is 0), so the step to 9001 appends an empty list.
    for (const int64_t until : {int64_t(3), int64_t(9000), int64_t(9001), int64_t(20000)}) {
        for (; frame < until; ++frame) log.append(frame, peaks_of(frame));
        SCOPED_TRACE(until);
        expect_frames(log, until);
    }
    DetectionLog moved(std::move(log));
    expect_frames(moved, frame);
    for (; frame < 20100; ++frame) moved.append(frame, peaks_of(frame));
    DetectionLog assigned;
    assigned = std::move(moved);
    expect_frames(assigned, frame);
}

TEST(DetectionLog, ALogThatIsNotKeptCountsAndRefusesToGiveThemBack) {
    DetectionLog counted(false);
    for (int64_t frame = 0; frame < 5000; ++frame) counted.append(frame, peaks_of(frame));
    EXPECT_EQ(counted.size(), 7500);  // 0 + 1 + 2 + 3 per four frames
    EXPECT_THROW(counted.for_each([](const Detection&) {}), std::logic_error);
}

}  // namespace
}  // namespace orvelune
