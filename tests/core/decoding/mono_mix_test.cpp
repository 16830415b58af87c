/*
 * Holds two overloads of mix_to_mono to each other: one left to convert samples by itself, one
 * handed to_sample. The first test feeds both the same random blocks of awkward values and wants
 * identical samples and identical counts of values that are not finite numbers. Agreement alone
 * would miss an error both share, so the second test pins results worked out by hand.
 */
#include "core/decoding/mono_mix.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace orvelune {
namespace {

// Values where rounding, clipping and the checks for numbers are decided.
std::vector<double> hard_values() {
    const double inf = std::numeric_limits<double>::infinity();
    // In 16-bit steps the halves are exact ties, and 1.0000305 is about 32769, just past full
    // scale.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5 / 32768,
                                  1.5 / 32768,
                                  2.5 / 32768,
                                  -0.5 / 32768,
                                  -1.5 / 32768,
                                  32767.5 / 32768,
                                  -32768.5 / 32768,
                                  1.0000305,
                                  -1.0000305,
                                  1e300,
                                  -1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::denorm_min(),
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::quiet_NaN()};
    std::mt19937 random(7);
    // The range passes full scale on both sides, so about a sixth of these values must clip.
    std::uniform_real_distribution<double> sound(-1.2, 1.2);
    for (int i = 0; i < 2000; ++i) values.push_back(sound(random));
    return values;
}

TEST(MonoMix, TheSampleMixMatchesTheFrameByFrameRuleWhateverTheChannelsAndValues) {
    const std::vector<double> values = hard_values();
    // Declared outside the loops so that each trial draws new values; the fixed seed repeats them
    // on the next run.
    std::mt19937 random(11);
    for (const size_t channels : {size_t(1), size_t(2), size_t(3)}) {
        for (const size_t frames : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(1001)}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            for (int trial = 0; trial < 20; ++trial) {
                std::vector<double> in(frames * channels);
                // Both bounds are inclusive. Three of the 2020 values are not finite, about three
                // in a block of 1001 stereo frames.
                std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
                for (double& value : in) value = values[pick(random)];
                // With a prefill, a sample that only one overload leaves unwritten shows as a
                // mismatch.
                std::vector<int16_t> fast(frames, 1234);
                std::vector<int16_t> slow(frames, 1234);
                int64_t fast_not_numbers = 0;
                int64_t slow_not_numbers = 0;
                mix_to_mono(in.data(), frames, channels, fast.data(), fast_not_numbers);
                mix_to_mono(in.data(), frames, channels, slow.data(), to_sample, slow_not_numbers);
                ASSERT_EQ(fast, slow);
                ASSERT_EQ(fast_not_numbers, slow_not_numbers);
            }
        }
    }
}

TEST(MonoMix, HalvesRoundToEvenAndFullScaleClips) {
    // Two channels: (a + b) / 2 in 16-bit units.
    const double in[] = {1.0,         1.0,         -1.0,
                         -1.0,        1.0 / 32768, 2.0 / 32768,
                         3.0 / 32768, 2.0 / 32768, std::numeric_limits<double>::infinity(),
                         0.5,         0.25,        0.25};
    int16_t out[6];
    int64_t not_numbers = 0;
    mix_to_mono(in, 6, 2, out, not_numbers);
    // 1.0 scales to 32768 and clips to 32767. The infinite channel still counts in the division:
    // (0 + 0.5) / 2 gives 8192, not 16384.
    const int16_t expected[] = {32767, -32768, 2, 2, 8192, 8192};  // 1.5 -> 2, 2.5 -> 2; inf counts as silence
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    EXPECT_EQ(not_numbers, 1);
}

}  // namespace
}  // namespace orvelune
