/*
 * Checks a fixed-size ring of samples that must give back the newest ones, oldest first, however
 * they were split into blocks.
 */
#include "core/live/recent_sound.h"

#include <gtest/gtest.h>

#include <numeric>

namespace orvelune {
namespace {

std::vector<int16_t> counting(int16_t from, size_t count) {
    std::vector<int16_t> samples(count);
    std::iota(samples.begin(), samples.end(), from);
    return samples;
}

TEST(RecentSound, KeepsTheNewestSamplesOldestFirst) {
    struct Case {
        const char* what;
        std::vector<size_t> blocks;
        std::vector<int16_t> expected;  // of the samples 0, 1, 2, ... added in those blocks
    };
    const Case cases[] = {
        {"under the capacity", {3, 2}, {0, 1, 2, 3, 4}},
        {"filled exactly", {4, 4}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"wrapped", {5, 6}, {3, 4, 5, 6, 7, 8, 9, 10}},
        {"one block longer than the ring", {2, 11}, {5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecentSound recent(8);
        // Carries the count from block to block, so a sample's value is its position in the
        // stream. With room for 8, blocks of 5 and 6 give 0 to 10 and leave 3 to 10; in the last
        // case 5 to 12 come from the second block alone.
        int16_t next = 0;
        for (const size_t block : c.blocks) {
            recent.add(counting(next, block));
            next = int16_t(next + block);
        }
        EXPECT_EQ(recent.size(), c.expected.size());
        EXPECT_EQ(recent.samples(), c.expected);
        recent.clear();
        EXPECT_TRUE(recent.samples().empty());
    }
}

}  // namespace
}  // namespace orvelune
