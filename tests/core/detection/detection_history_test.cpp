/*
 * Checks a bounded list of recent frequencies that answers whether a new one is close to an entry,
 * and a separate test for near multiples of base frequencies. Both are probed just inside and just
 * outside their tolerances.
 */
#include "core/detection/detection_history.h"

#include <gtest/gtest.h>

namespace orvelune {
namespace {

TEST(RecentDetections, KeepsTheLatestThirtyAndFindsNearOnes) {
    RecentDetections history;
    for (int i = 0; i < 35; ++i) history.add(100.0 * i);
    ASSERT_EQ(history.size(), 30u);
    EXPECT_EQ(history.entries().front(), 500.0);  // the five oldest are gone
    EXPECT_EQ(history.entries().back(), 3400.0);

    // 400 was dropped, and the nearest entry left is 500.
    EXPECT_FALSE(history.is_duplicate(400.0));
    EXPECT_TRUE(history.is_duplicate(502.9));
    EXPECT_FALSE(history.is_duplicate(503.0));  // less than the tolerance, not equal to it
    // The second argument replaces the default tolerance: 510 is 10 away from 500, below 10.5.
    EXPECT_TRUE(history.is_duplicate(510.0, 10.5));
}

TEST(IsHarmonic, NearAWholeMultipleOfSomeBase) {
    struct Case {
        double freq;
        std::vector<double> bases;
        bool expected;
    };
    // One fitting base is enough: 650 is no multiple of 432 but is 2 * 325. No bases, or a base of
    // 0, give false.
    const Case cases[] = {
        {864.0, {432.0}, true},        {1297.9, {432.0}, true},   // 3.0044 lies within 2/432 + 0.00003
        {1298.1, {432.0}, false},      {1080.0, {432.0}, false},  // 2.5 rounds to 2
        {650.0, {432.0, 325.0}, true}, {650.0, {}, false},       {100.0, {0.0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_harmonic(c.freq, c.bases), c.expected) << c.freq;
}

}  // namespace
}  // namespace orvelune
