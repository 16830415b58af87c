/*
 * Holds FrameTransform to the results of compute_fft. One call to transform takes in a frame of
 * 16384 samples, and the magnitude calls after it read that frame's spectrum, either clipped or
 * with a Hann window. The clipped magnitudes must be equal to the last bit; the windowed ones must
 * come within 1e-3 of compute_fft on a frame windowed here by hand.
 */
#include "core/signal/frame_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "core/detection/fft_processor.h"
#include "support/tones.h"

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Frames from near silence to full scale, where many bins clip.
std::vector<int16_t> frame_of(std::mt19937& random, double tone_level, double noise_level) {
    // The generator comes in by reference, so successive frames get fresh noise while the fixed
    // seeds keep each run the same.
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> samples = testing::tone_samples({{528, tone_level}, {741.3, tone_level}}, 16384);
    for (double& sample : samples) sample += noise_level * unit(random);
    return testing::as_int16(samples);
}

TEST(FrameTransform, GivesTheLiveSpectrumBitForBit) {
    std::mt19937 random(3);
    FrameTransform transform(16384);
    int clipped_bins = 0;
    // One FrameTransform serves all four levels, so anything left over from an earlier frame would
    // show.
    for (const double tone_level : {0.0, 300.0, 6000.0, 16000.0}) {
        const std::vector<int16_t> frame = frame_of(random, tone_level, 2000);
        const std::vector<double> expected = compute_fft(frame).magnitude;
        clipped_bins += int(std::count(expected.begin(), expected.end(), MAGNITUDE_CLIP));
        transform.transform(frame.data());
        std::vector<double> magnitudes;
        transform.clipped_magnitudes(magnitudes, MAGNITUDE_CLIP);
        ASSERT_EQ(magnitudes, expected) << tone_level;
    }
    // Without a clipped bin the equality above would say nothing about the clip.
    EXPECT_GT(clipped_bins, 0) << "no frame clipped";
}

TEST(FrameTransform, HannMagnitudesAreThoseOfTheWindowedFrame) {
    // Levels at which no windowed bin reaches the clip of compute_fft.
    std::mt19937 random(4);
    FrameTransform transform(16384);
    const std::vector<int16_t> frame = frame_of(random, 40, 30);
    std::vector<double> windowed(frame.size());
    for (size_t t = 0; t < frame.size(); ++t) {
        // The divisor is the frame length and not one less, so the weight is 0 at the first sample
        // and reaches 1 at sample 8192.
        windowed[t] = frame[t] * (0.5 - 0.5 * std::cos(2 * kPi * double(t) / double(frame.size())));
    }
    const std::vector<double> expected = compute_fft(windowed).magnitude;
    // hann_magnitudes is given no clip, so a clipped bin in the expected values would differ for a
    // reason other than the window.
    ASSERT_LT(*std::max_element(expected.begin(), expected.end()), MAGNITUDE_CLIP);

    transform.transform(frame.data());
    // Room for bins 0 to 8192. No magnitude is negative, so -1 marks a place that was not written.
    std::vector<double> hann(8193, -1.0);
    transform.hann_magnitudes(8192, hann);
    for (size_t k = 0; k < expected.size(); ++k) ASSERT_NEAR(hann[k], expected[k], 1e-3) << k;
    double nyquist = 0;  // bin n/2, which the live spectrum leaves out
    // At bin n/2 the transform's factor is 1 for even samples and -1 for odd ones, which makes the
    // bin a plain alternating sum.
    for (size_t t = 0; t < windowed.size(); ++t) nyquist += t % 2 ? -windowed[t] : windowed[t];
    EXPECT_NEAR(hann[8192], std::abs(nyquist), 1e-3);

    // Bins past `last` are left as they were.
    std::fill(hann.begin(), hann.end(), -1.0);
    transform.hann_magnitudes(100, hann);
    EXPECT_NEAR(hann[100], expected[100], 1e-3);
    EXPECT_EQ(hann[101], -1.0);
}

}  // namespace
}  // namespace orvelune
