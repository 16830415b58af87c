/*
 * Compares the conversions between hertz and bins with std::floor, std::ceil and std::lround,
 * negative frequencies and exact multiples included.
 */
#include "core/signal/bins.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/detection/config.h"

namespace orvelune {
namespace {

TEST(Bins, HertzAndBinsReadBothWaysWithFloorAndCeilAsTheStandardLibrarys) {
    EXPECT_EQ(hz_per_bin(44100, 16384), 44100.0 / 16384);
    EXPECT_EQ(bin_hz(bins_in(528.0, BIN_WIDTH_HZ), BIN_WIDTH_HZ), 528.0);
    const double widths[] = {BIN_WIDTH_HZ, 0.5, 3.0};
    // -0.25 Hz at 0.5 Hz a bin is half-way and rounds away from zero to -1; 1e-300 has floor 0 but
    // ceil 1; the last value lies just below 44100.0 / 16384.
    const double freqs[] = {0.0, 528.0, 1.5, 3.0, -1.5, -3.0, -0.25, 1e-300, 2.6916503906249996};
    for (double width : widths) {
        for (double hz : freqs) {
            SCOPED_TRACE(testing::Message() << hz << " Hz, " << width << " Hz a bin");
            EXPECT_EQ(bin_at_or_below(hz, width), long(std::floor(hz / width)));
            EXPECT_EQ(bin_at_or_above(hz, width), long(std::ceil(hz / width)));
            EXPECT_EQ(nearest_bin(hz, width), std::lround(hz / width));
        }
    }
    static_assert(bin_at_or_below(BANDS_TOP_HZ, BIN_WIDTH_HZ) > 0, "usable in constants");
}

}  // namespace
}  // namespace orvelune
