/*
 * Checks the samples that tone synthesis returns, then what the running program prints when those
 * tones cannot be played. The first test calls the synthesis directly and compares exact values.
 * The second presses the button twice, waits, and reads both output streams, as the failure does
 * not reach the activity log.
 */
#include "app/live/frequency_detector_tools/frequency_generators.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "app/widgets/text_box.h"
#include "support/app_fixture.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;

TEST(ToneSynthesis, SamplesStartAtPhaseZeroAndStepEvenly) {
    const struct {
        double freq, duration, volume;
        size_t samples;
    } cases[] = {{172, 5.0, 0.5, 220500}, {528, 2.0, 0.5, 88200}, {963, 0.01, 0.25, 441}};
    for (const auto& c : cases) {
        const std::vector<double> tone = synthesize_tone(c.freq, c.duration, c.volume);
        ASSERT_EQ(tone.size(), c.samples) << c.freq;
        EXPECT_EQ(tone[0], 0.0);
        const double step = c.duration / static_cast<double>(c.samples);
        for (size_t k : {size_t{1}, size_t{37}, c.samples - 1}) {
            // Compared for exact equality, so the grouping of the factors matters: another order
            // of multiplication can round differently in the last bit.
            EXPECT_EQ(tone[k], std::sin((c.freq * 2) * M_PI * (static_cast<double>(k) * step)) * c.volume) << k;
        }
        const auto [low, high] = std::minmax_element(tone.begin(), tone.end());
        EXPECT_GE(*low, -c.volume);
        EXPECT_LE(*high, c.volume);
        // Even the shortest case, 0.01 s at 963 Hz, holds 9.63 cycles of about 46 samples, so some
        // sample lands within 1% of the crest.
        EXPECT_GT(*high, c.volume * 0.99);
    }
    EXPECT_EQ(synthesize_tone().size(), 88200u);
    EXPECT_EQ(TEST_FREQUENCIES, (std::vector<int>{172, 215, 285, 396, 417, 432, 528, 741, 963}));
}

using TestTones = testing::AppFixture;

TEST_F(TestTones, EachPressStartsItsOwnWorkerThatStopsAtAFailingOutput) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto* button = registry_widget<QPushButton>(app->widgets, "frequency_generators");
    button->click();
    button->click();
    QTest::qWait(1500);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "Playing 172 Hz\nPlaying 172 Hz\n");
    EXPECT_EQ(err, "Test tones stopped: No default output device.\nTest tones stopped: No default output device.\n");
    EXPECT_EQ(app->log_text->toPlainText(), "");
}

}  // namespace
}  // namespace orvelune
