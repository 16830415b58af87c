/*
 * Checks that estimate_peak_near() reads the frequency and amplitude of a sine from raw samples,
 * far more finely than the spacing of the spectrum's bins. Each test builds a frame of known
 * tones, points near one of them and compares the estimate with what was put in. The pointer
 * chooses which peak is read, within a limited distance. Generators have fixed seeds, so a frame
 * is the same on every run with the same standard library.
 */
#include "core/tones/peak_estimate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/detection/fft_processor.h"
#include "support/tones.h"

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 44100 / 16384, the distance in hertz between neighbouring bins of a live frame.
constexpr double kLiveBinWidth = 2.691650390625;
constexpr int kLiveFrame = 16384;

// A sine of the given peak amplitude with white Gaussian noise 40 dB below it
// in power, rounded and clamped to 16 bits like a microphone frame.
std::vector<int16_t> noisy_sine(double freq, double amplitude, std::mt19937& random, int n = kLiveFrame,
                                double sample_rate = 44100.0) {
    std::uniform_real_distribution<double> phase_of(0.0, 2 * kPi);
    // amplitude / sqrt(2) is the sine's RMS, and a hundredth of that is 40 dB less. For an
    // amplitude of 3000 the deviation is about 21.2.
    std::normal_distribution<double> noise(0.0, amplitude / std::sqrt(2.0) / 100.0);
    std::vector<double> samples = testing::tone_samples({{freq, amplitude, phase_of(random)}}, size_t(n), sample_rate);
    for (double& sample : samples) sample += noise(random);
    return testing::as_int16(samples);
}

// Adds a second tone to a frame that is already 16 bits wide. The sum is rounded and clamped
// again, so levels have to leave room for both tones.
void add_sine(std::vector<int16_t>& frame, double freq, double amplitude) {
    std::vector<double> samples(frame.begin(), frame.end());
    testing::add_tones(samples, {{freq, amplitude, 1.0}});
    frame = testing::as_int16(samples);
}

TEST(EstimatePeakNear, ReadsSinesFromOneHundredToOneThousandHertzWithinATenthOfAHertz) {
    // The bins run from about 102 Hz for bin 38 to about 998 Hz for 370.75, and the two round
    // frequencies cover the ends of the range.
    const double bins[] = {38, 61, 99, 148, 196, 245, 297, 340, 370};
    // Where the sine falls between two bins. At 0.5 both neighbours are equally strong, and at 0
    // the sine sits on a bin.
    const double positions[] = {0.0, 0.25, 0.5, 0.75};
    const double amplitudes[] = {100, 3000, 30000};
    std::vector<double> freqs = {100.0, 1000.0};
    for (const double bin : bins) {
        for (const double position : positions) freqs.push_back((bin + position) * kLiveBinWidth);
    }
    std::mt19937 random(20240611);
    for (const double freq : freqs) {
        for (const double amplitude : amplitudes) {
            SCOPED_TRACE(std::to_string(freq) + " Hz, amplitude " + std::to_string(amplitude));
            const std::vector<int16_t> frame = noisy_sine(freq, amplitude, random);
            const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq);
            ASSERT_TRUE(peak.has_value());
            // A tenth of a hertz is about a 27th of a bin, so naming the strongest bin would not
            // be enough.
            EXPECT_LE(std::abs(peak->freq - freq), 0.1);
            EXPECT_NEAR(peak->amplitude, amplitude, 0.01 * amplitude);
        }
    }
}

TEST(EstimatePeakNear, HoldsWhereTheDetectionSpectrumClips) {
    std::mt19937 random(5);
    const double freq = 396.4;
    const std::vector<int16_t> frame = noisy_sine(freq, 30000, random);
    const Spectrum detection = compute_fft(frame);
    // 396.4 / 2.69165 is about 147.3, so the tone is nearest to bin 147.
    const size_t bin = static_cast<size_t>(std::lround(freq / kLiveBinWidth));
    // With three neighbouring bins at the same limit, the clipped spectrum no longer shows where
    // between them the peak is. The estimate therefore has to come from the samples.
    EXPECT_EQ(detection.magnitude[bin - 1], MAGNITUDE_CLIP);
    EXPECT_EQ(detection.magnitude[bin], MAGNITUDE_CLIP);
    EXPECT_EQ(detection.magnitude[bin + 1], MAGNITUDE_CLIP);

    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq);
    ASSERT_TRUE(peak.has_value());
    EXPECT_LE(std::abs(peak->freq - freq), 0.1);
}

TEST(EstimatePeakNear, PointerUpToFourBinsOffStillFindsThePeak) {
    std::mt19937 random(11);
    const double freq = 417.3;
    const std::vector<int16_t> frame = noisy_sine(freq, 5000, random);
    // Four bins are about 10.8 Hz. Offset 0 is left out, as the tests above already point straight
    // at the tone.
    for (const int off : {-4, -3, -2, -1, 1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(off) + " bins off");
        const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq + off * kLiveBinWidth);
        ASSERT_TRUE(peak.has_value());
        EXPECT_LE(std::abs(peak->freq - freq), 0.1);
    }
}

TEST(EstimatePeakNear, PointerBeyondTheSearchRadiusDoesNotReachTheTone) {
    std::mt19937 random(12);
    const double freq = 417.3;
    const std::vector<int16_t> frame = noisy_sine(freq, 5000, random);
    const double pointer = freq + 9 * kLiveBinWidth;
    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, pointer);
    // No peak at all is a valid answer here. If noise gives one, it must lie outside the four bins
    // around the tone and stay below 1 % of its amplitude.
    if (peak) {
        EXPECT_GT(std::abs(peak->freq - freq), 4 * kLiveBinWidth);
        EXPECT_LT(peak->amplitude, 50.0);
    }
}

TEST(EstimatePeakNear, TwoTonesAreToldApartByWhereThePointerIs) {
    std::mt19937 random(3);
    // About 404.6 Hz and 459.2 Hz, 20.3 bins apart, with the second tone 12 dB weaker.
    const double loud = 150.3 * kLiveBinWidth;
    const double quiet = 170.6 * kLiveBinWidth;
    std::vector<int16_t> frame = noisy_sine(loud, 8000, random);
    add_sine(frame, quiet, 2000);

    const std::optional<PeakEstimate> at_loud = estimate_peak_near(frame, loud + 1.0);
    const std::optional<PeakEstimate> at_quiet = estimate_peak_near(frame, quiet - 1.0);
    ASSERT_TRUE(at_loud.has_value());
    ASSERT_TRUE(at_quiet.has_value());
    EXPECT_LE(std::abs(at_loud->freq - loud), 0.1);
    EXPECT_LE(std::abs(at_quiet->freq - quiet), 0.1);
    EXPECT_NEAR(at_loud->amplitude, 8000, 80);
    // The weaker tone is held to the same 1 % as the louder one, so what leaks over from its
    // neighbour must be small.
    EXPECT_NEAR(at_quiet->amplitude, 2000, 20);
}

TEST(EstimatePeakNear, OtherLengthsRatesAndDoubleFrames) {
    std::mt19937 random(8);
    const double freq = 1000.37;
    // 48000 / 4096 gives bins of about 11.7 Hz, more than four times as wide as the live ones,
    // while the allowed error stays at 0.1 Hz.
    const std::vector<int16_t> frame = noisy_sine(freq, 3000, random, 4096, 48000.0);
    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq, 48000.0);
    ASSERT_TRUE(peak.has_value());
    EXPECT_LE(std::abs(peak->freq - freq), 0.1);

    const std::optional<PeakEstimate> from_double =
        estimate_peak_near(std::vector<double>(frame.begin(), frame.end()), freq, 48000.0);
    ASSERT_TRUE(from_double.has_value());
    // Doubles hold every 16-bit value exactly, so both kinds of frame must give identical results.
    EXPECT_EQ(from_double->freq, peak->freq);
    EXPECT_EQ(from_double->amplitude, peak->amplitude);
}

TEST(EstimatePeakNear, SilenceHasNoPeak) {
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>(kLiveFrame, 0), 528.0).has_value());
    EXPECT_FALSE(estimate_peak_near(std::vector<double>(kLiveFrame, 0.0), 528.0).has_value());
}

TEST(EstimatePeakNear, ConstantFrameHasNoPeakAwayFromZero) {
    // A constant has all its energy at 0 Hz, and 500 Hz is nearly 186 bins away from it.
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>(kLiveFrame, 1000), 500.0).has_value());
}

TEST(EstimatePeakNear, PointerOutsideTheSpectrumOrFramesTooShortHaveNoPeak) {
    std::mt19937 random(1);
    const std::vector<int16_t> frame = noisy_sine(528.0, 3000, random);
    EXPECT_FALSE(estimate_peak_near(frame, -1.0).has_value());
    // Half the sample rate is 22050 Hz, so this pointer is just past the end of the spectrum.
    EXPECT_FALSE(estimate_peak_near(frame, 22050.5).has_value());
    EXPECT_FALSE(estimate_peak_near(frame, std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(estimate_peak_near(frame, std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>{}, 528.0).has_value());
    // A frame can have samples and still be too short: three of them are not enough.
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>{5, -5, 5}, 0.0).has_value());
}

}  // namespace
}  // namespace orvelune
