/*
 * Checks that a transform object gives the same clipped magnitudes as compute_fft, counts the
 * strong bins among them and adds them to a running sum. A frame is transformed once, then its
 * magnitudes are requested several times with different thresholds.
 */
#include "frame_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "fft_processor.h"
#include "strong_bins.h"

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Frames from near silence to full scale, where many bins clip.
std::vector<int16_t> frame_of(std::mt19937& random, double tone_level) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<int16_t> frame(16384);
    for (size_t t = 0; t < frame.size(); ++t) {
        const double tone =
            tone_level * (std::sin(2 * kPi * 528 * double(t) / 44100) + std::sin(2 * kPi * 741.3 * double(t) / 44100));
        // Two tones at 16000 plus noise can reach 34000, beyond the 16-bit range, so the value is
        // limited before the conversion.
        frame[t] = int16_t(std::lround(std::clamp(tone + 2000 * unit(random), -32768.0, 32767.0)));
    }
    return frame;
}

TEST(FrameTransform, CountsTheStrongBinsOfTheMagnitudesItMakesAndAddsThemUp) {
    std::mt19937 random(3);
    FrameTransform transform(16384);
    std::vector<double> sum(8192, 0.0);
    std::vector<double> expected_sum(8192, 0.0);
    int clipped_bins = 0;
    for (const double tone_level : {0.0, 300.0, 6000.0, 16000.0}) {
        const std::vector<int16_t> frame = frame_of(random, tone_level);
        const std::vector<double> expected = compute_fft(frame).magnitude;
        for (size_t k = 0; k < expected.size(); ++k) {
            // Frames are added in the same order as in the tested sum, so rounding matches and the
            // totals can be compared exactly.
            expected_sum[k] += expected[k];
            clipped_bins += expected[k] == MAGNITUDE_CLIP;
        }
        transform.transform(frame.data());
        // A threshold at the clip, and one exactly on a magnitude: bins equal
        // to the threshold count.
        for (const double threshold : {25000.0, expected[200], MAGNITUDE_CLIP, 1e9}) {
            std::vector<double> magnitudes;
            // These repeated calls add into a throwaway buffer; adding into sum would count the
            // frame more than once.
            std::vector<double> scratch(8192, 0.0);
            const size_t strong = transform.clipped_magnitudes(magnitudes, scratch, threshold);
            ASSERT_EQ(magnitudes, expected) << tone_level;
            EXPECT_EQ(strong, count_finite_at_least(expected.data(), expected.size(), threshold))
                << tone_level << " at " << threshold;
        }
        std::vector<double> magnitudes;
        // The one call per frame that feeds the running sum.
        transform.clipped_magnitudes(magnitudes, sum, 25000.0);
    }
    EXPECT_EQ(sum, expected_sum);
    // Without a clipped bin, the threshold at the clip would never have had anything to count.
    EXPECT_GT(clipped_bins, 0) << "no frame clipped";
}

}  // namespace
}  // namespace orvelune
