/*
 * Pins the wording and rounding of lines shown to the user: alerts, time-stamped activity and the
 * spectrum readout. The readout works in two steps, first looking up the nearest bin and the band
 * for a frequency, then turning that result into text.
 */
#include "core/live/log_lines.h"

#include <gtest/gtest.h>

#include "core/live/spectrum_readout.h"
#include "test_text.h"

namespace orvelune {
namespace {

TEST(AlertPanelLine, RoundsFrequencyToOneDecimalAndMagnitudeToWholeTiesToEven) {
    EXPECT_EQ(format_alert_panel_line(HEART_LABEL, 433.36, 312845.6), HEART_LABEL ": 433.4 Hz (Mag: 312846)");
    // The double nearest to 431.95 lies just below it, so it rounds down to 431.9; 2.5 is an exact
    // tie and goes to the even 2.
    EXPECT_EQ(format_alert_panel_line(SOLAR_LABEL, 431.95, 2.5), SOLAR_LABEL ": 431.9 Hz (Mag: 2)");
}

TEST(ActivityLine, StampsOnlyTheStartOfTheMessage) {
    EXPECT_EQ(format_activity_line("09:26:53", "Filter strength: 11"), "09:26:53 - Filter strength: 11");
    EXPECT_EQ(format_activity_line("09:26:53", "a\nb\n"), "09:26:53 - a\nb\n");
    EXPECT_EQ(format_activity_line("09:26:53", ""), "09:26:53 - ");
}

TEST(SpectrumReadout, ReadsTheNearestBinAndTheMatchingBand) {
    const std::vector<double> freqs{0, 2.5, 5, 527.5, 530};
    const std::vector<double> mags{1, 2, 3, 400, 500};
    // 528.6 is 1.1 from the bin at 527.5 and 1.4 from the one at 530, so the lower one is read.
    const auto at_528 = read_spectrum_at(528.6, freqs, mags);
    ASSERT_TRUE(at_528);
    EXPECT_EQ(at_528->nearest_bin_freq, 527.5);
    EXPECT_EQ(at_528->magnitude, 400);
    EXPECT_EQ(at_528->band_label, SOLAR_LABEL);
    EXPECT_EQ(readout_text(*at_528), "528.6 Hz \xC2\xB7 magnitude 400 (bin 527.5 Hz)\n" SOLAR_LABEL);

    const auto between = read_spectrum_at(3.75, freqs, mags);  // a tie goes to the lower bin
    ASSERT_TRUE(between);
    EXPECT_EQ(between->nearest_bin_freq, 2.5);
    EXPECT_FALSE(between->band_label);
    EXPECT_EQ(readout_text(*between), "3.8 Hz \xC2\xB7 magnitude 2 (bin 2.5 Hz)\nno band");

    // Below the first bin, 2 Hz past the last one, or without bins there is nothing to read.
    EXPECT_FALSE(read_spectrum_at(-1, freqs, mags));
    EXPECT_FALSE(read_spectrum_at(532, freqs, mags));
    EXPECT_FALSE(read_spectrum_at(10, {}, {}));
}

}  // namespace
}  // namespace orvelune
