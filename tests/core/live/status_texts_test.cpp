/*
 * Pins the short status texts for live listening, calibration and test tones, and the rule that
 * tells a stalled input from a quiet moment. The stall depends on the seconds without a frame,
 * while the frame rate comes from arrival times.
 */
#include "core/live/status_texts.h"

#include <gtest/gtest.h>

#include "test_text.h"

namespace orvelune {
namespace {

TEST(StatusTexts, LiveStateReadsStoppedListeningOrStalled) {
    struct Case {
        bool running;
        std::optional<double> rate;
        double quiet;
        std::string text;
        bool stalled;
    };
    // Not running wins over a long silence. When running, exactly 2.0 s is still listening and
    // 2.01 s is stalled; the seconds shown are cut, so 14.99 reads 14.
    for (const Case& c : std::vector<Case>{
             {false, 2.7, 0.1, "Stopped", false},
             {false, std::nullopt, 30.0, "Stopped", false},
             {true, std::nullopt, 0.5, "Listening on pulse", false},
             {true, 2.6875, 0.3, "Listening on pulse \xC2\xB7 2.7 frames/s", false},
             {true, 2.25, 2.0, "Listening on pulse \xC2\xB7 2.2 frames/s",
              false},  // a tie goes to even; not stalled yet
             {true, 2.7, 2.01, "No sound frames for 2 s", true},
             {true, 2.7, 14.99, "No sound frames for 14 s", true},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(live_status_text(c.running, "pulse", c.rate, c.quiet), c.text);
        EXPECT_EQ(is_stalled(c.running, c.quiet), c.stalled);
    }
}

TEST(StatusTexts, FrameRateComesFromTheSpanOfTheArrivals) {
    EXPECT_FALSE(frames_per_second({}));
    EXPECT_FALSE(frames_per_second({3.0}));
    // Two arrivals at one moment span no time, so there is no rate to give.
    EXPECT_FALSE(frames_per_second({3.0, 3.0}));
    const std::vector<double> steady{0.0, 0.4, 0.8, 1.2, 1.6};
    // Five arrivals enclose four intervals: 4 / 1.6 s is 2.5.
    EXPECT_DOUBLE_EQ(*frames_per_second(steady), 2.5);
}

TEST(StatusTexts, CalibrationAndToneProgress) {
    EXPECT_EQ(calibration_status_text(0, 30), "Calibrating in silence: 0 of 30");
    EXPECT_EQ(calibration_status_text(15, 30), "Calibrating in silence: 15 of 30");
    EXPECT_EQ(tone_status_text(1, 9, 172), "Test tone 1 of 9: 172 Hz");
    EXPECT_EQ(tone_status_text(9, 9, 963), "Test tone 9 of 9: 963 Hz");
}

}  // namespace
}  // namespace orvelune
