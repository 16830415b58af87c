/*
 * Checks median_of, kth_smallest and median_surely_above, mostly against a plain sort of the same
 * values. The first two get vectors they may reorder, so the tests hand them copies or work out
 * the expected value beforehand. median_surely_above reads through a pointer to const and answers
 * a weaker question: true promises that the median lies above the level, false promises nothing.
 */
#include "core/util/medians.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orvelune {
namespace {

// The reference for the random test. It takes its values by copy, so the caller's order stays as
// it was, and needs at least one value, since an even count reads the place before the middle.
double sorted_median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

TEST(Medians, TheMiddleValueOrTheMeanOfTheMiddleTwo) {
    struct Case {
        std::vector<double> values;
        double median;
    };
    // The expected mean of 0.2 and 0.3 is written as a sum so that it rounds as the computed one
    // does.
    const Case cases[] = {
        {{7}, 7},
        {{3, 1}, 2},
        {{5, 1, 3}, 3},
        {{4, 4, 1, 9}, 4},
        {{2, 2, 2, 2, 2}, 2},
        {{0, 0, 0, 1e300, 1e300, 1e300}, 5e299},
        {{0.1, 0.3, 0.2, 0.4}, (0.2 + 0.3) / 2},
    };
    for (const Case& c : cases) {
        std::vector<double> copy = c.values;
        EXPECT_EQ(median_of(copy), c.median);
    }
}

TEST(Medians, AgreeWithSortingOnLevelsWithManyTies) {
    std::mt19937 random(5);
    for (size_t count = 1; count <= 80; ++count) {
        for (int round = 0; round < 20; ++round) {
            std::vector<double> values(count);
            // Few distinct levels, so that ties fall on the middle often.
            std::uniform_int_distribution<int> level(0, int(count / 3));
            for (double& v : values) v = level(random) * 0.37;
            const double expected = sorted_median(values);
            ASSERT_EQ(median_of(values), expected) << count;
        }
    }
}

// Every rank of sets long enough to be partitioned many times, in orders
// that pick poor pivots from the ends and the middle, and with repeats.
TEST(Medians, EveryRankAgreesWithSortingWhateverTheOrder) {
    std::mt19937 random(11);
    // Six orders of one length: random, four levels with many ties, rising, falling, up and down
    // again, and constant.
    const auto orders = [&](size_t count) {
        std::vector<std::vector<double>> sets;
        std::uniform_real_distribution<double> level(0, 1e6);
        std::uniform_int_distribution<int> few(0, 3);
        std::vector<double> noise(count), ties(count), rising(count), organ(count);
        for (size_t i = 0; i < count; ++i) {
            noise[i] = level(random);
            ties[i] = few(random);
            rising[i] = double(i);
            // For five values this gives 0, 1, 2, 1, 0, with the largest in the middle and the
            // smallest at both ends.
            organ[i] = double(std::min(i, count - 1 - i));
        }
        std::vector<double> falling(rising.rbegin(), rising.rend());
        return std::vector<std::vector<double>>{noise, ties, rising, falling, organ, std::vector<double>(count, 2.5)};
    };
    for (const size_t count : {1, 2, 12, 13, 14, 37, 181, 300}) {
        for (const std::vector<double>& set : orders(count)) {
            std::vector<double> sorted = set;
            std::sort(sorted.begin(), sorted.end());
            for (size_t k = 0; k < count; ++k) {
                // A fresh copy for each rank, so that the order left by one call does not make the
                // next one easier.
                std::vector<double> values = set;
                ASSERT_EQ(kth_smallest(values, k), sorted[k]) << count << " values, rank " << k;
                // Beyond the value itself, the vector must be left split at k: nothing before it
                // is larger, nothing from it on is smaller, and the values are still the same
                // ones.
                ASSERT_TRUE(
                    std::all_of(values.begin(), values.begin() + long(k), [&](double v) { return v <= sorted[k]; }));
                ASSERT_TRUE(
                    std::all_of(values.begin() + long(k), values.end(), [&](double v) { return v >= sorted[k]; }));
                ASSERT_TRUE(std::is_permutation(values.begin(), values.end(), set.begin()));
            }
        }
    }
    // An empty vector has no rank 0, so the call must throw instead of reading a value.
    std::vector<double> none;
    EXPECT_THROW(kth_smallest(none, 0), std::out_of_range);
}

TEST(Medians, SurelyAboveOnlyWhereFewerThanHalfLieAtOrBelow) {
    struct Case {
        std::vector<double> values;
        double level;
        bool above;
    };
    // The count at or below the level decides. In 1, 2, 3, 4 with level 2 that is two of four, not
    // fewer than half, so the answer is false although the median is 2.5. In the last case it is
    // two of six, so it is true.
    const Case cases[] = {
        {{1, 2, 3}, 1.9, true},     // the median 2 lies above
        {{1, 2, 3}, 2, false},      // at the median
        {{1, 2, 3, 4}, 2, false},   // the lower middle value at the level: 2.5 may lie above, but not surely
        {{1, 2, 3, 4}, 1.5, true},  // both middle values above
        {{5}, 4, true},
        {{5}, 5, false},
        {{0, 0, 9, 9, 9, 9}, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(median_surely_above(c.values.data(), c.values.size(), c.level), c.above) << c.level;
        std::vector<double> copy = c.values;
        // Checked in this direction alone, because a false answer may go with a median above the
        // level.
        if (c.above) {
            EXPECT_GT(median_of(copy), c.level);
        }
    }
}

}  // namespace
}  // namespace orvelune
