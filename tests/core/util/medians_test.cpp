/*
 * Checks median_of() against hand-worked cases and then against a plain sort on random values.
 * Comparisons are exact, so both ways must average the middle pair to the same double.
 */
#include "core/util/medians.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orvelune {
namespace {

// Takes its own copy to sort, leaving the caller's order alone. The values must not be empty, as
// an even count reads the element before the middle.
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
    // In the 1e300 case the middle pair straddles the jump: (0 + 1e300) / 2 = 5e299.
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
            // At 80 values there are 27 levels, 0 to 26; below 3 values there is only level 0.
            for (double& v : values) v = level(random) * 0.37;
            const double expected = sorted_median(values);
            ASSERT_EQ(median_of(values), expected) << count;
        }
    }
}

}  // namespace
}  // namespace orvelune
