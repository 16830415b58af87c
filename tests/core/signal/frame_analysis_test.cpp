/*
 * Checks the arithmetic applied to magnitude spectra: subtracting a baseline, averaging frames,
 * and summing a band or the whole.
 */
#include "core/signal/frame_analysis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvelune {
namespace {

using ::testing::ElementsAre;

TEST(SubtractBaseline, ClampsAtZeroAndLeavesFramesWithoutBaselineAlone) {
    const std::vector<double> magnitudes{5, 3, 10, 0};
    EXPECT_THAT(subtract_baseline(magnitudes, std::nullopt), ElementsAre(5, 3, 10, 0));
    // Per bin, 5 - 2 leaves 3, while 3 - 4 and 0 - 1 would be negative and become 0.
    EXPECT_THAT(subtract_baseline(magnitudes, std::vector<double>{2, 4, 10, 1}), ElementsAre(3, 0, 0, 0));
    EXPECT_THROW(subtract_baseline(magnitudes, std::vector<double>{1, 2}), std::invalid_argument);
}

TEST(MeanSpectrum, AveragesBinByBinInDoublePrecision) {
    EXPECT_THAT(mean_spectrum({{1, 2, 3}, {3, 2, 0}, {2, 5, 0}}), ElementsAre(2, 3, 1));
    // 0.1 + 0.2 + 0.3 summed in order, then divided: the float sum would differ.
    EXPECT_EQ(mean_spectrum({{0.1}, {0.2}, {0.3}})[0], (0.1 + 0.2 + 0.3) / 3);
    // No frames would mean dividing by zero, and frames of unequal length have no common bins, so
    // both are refused.
    EXPECT_THROW(mean_spectrum({}), std::invalid_argument);
    EXPECT_THROW(mean_spectrum({{1, 2}, {1}}), std::invalid_argument);
}

TEST(BandEnergy, IncludesBothEdgesOfTheBand) {
    const std::vector<double> freqs{10, 20, 600, 1200, 1200.5};
    // Distinct powers of ten make the sum show which bins took part: 1110 includes 20 and 1200 but
    // not 1200.5.
    const std::vector<double> mags{1, 10, 100, 1000, 10000};
    EXPECT_EQ(band_energy(freqs, mags, 20, 1200), 1110);
    EXPECT_EQ(total_energy(mags), 11111);
}

}  // namespace
}  // namespace orvelune
