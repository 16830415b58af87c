/*
 * Tests the path from samples to peaks: compute_fft turns a frame into bin frequencies and clipped
 * magnitudes, and detect_peaks turns those into labelled band peaks and diagnostic text.
 * Transforms are checked against known signals and a direct sum. Detection is checked through a
 * helper that captures the text as lines, so tests can look at the peaks and at the reported match
 * rate together. Line positions matter, since several tests read the text by index.
 */
#include "core/detection/fft_processor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <sstream>

#include "core/detection/alert_system.h"
#include "test_text.h"

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 44100 / 16384, which a double holds exactly because the divisor is a power of two; the tests can
// therefore compare with plain equality.
constexpr double kLiveBinWidth = 2.691650390625;

// A whole number of cycles fits the frame, so the energy stays in one bin with magnitude amplitude
// * n / 2. Amplitude 10 over 16384 samples gives 81920.
std::vector<double> cosine_at_bin(double amplitude, int bin, int n = 16384) {
    std::vector<double> frame(n);
    for (int i = 0; i < n; ++i) frame[i] = amplitude * std::cos(2 * kPi * bin * i / n);
    return frame;
}

// Straight from the definition X[k] = sum x[n] e^(-2 pi i k n / N), clipped.
std::vector<double> naive_magnitudes(const std::vector<double>& x) {
    const size_t n = x.size();
    std::vector<double> magnitudes;
    // Stops at n / 2 rounded down, so the bin at half the sample rate is left out: 16384 samples
    // give 8192 bins.
    for (size_t k = 0; k < n / 2; ++k) {
        std::complex<double> sum = 0;
        // The remainder keeps the angle within one turn, where the sine and cosine lose less
        // precision than at large angles.
        for (size_t t = 0; t < n; ++t) sum += x[t] * std::polar(1.0, -2 * kPi * double(k * t % n) / double(n));
        magnitudes.push_back(std::min(std::abs(sum), 500000.0));
    }
    return magnitudes;
}

TEST(ComputeFft, SilentLiveFrameHasTheLiveBinsAndNoEnergy) {
    const Spectrum spectrum = compute_fft(std::vector<double>(16384, 0.0));
    ASSERT_EQ(spectrum.freqs.size(), 8192u);
    ASSERT_EQ(spectrum.magnitude.size(), 8192u);
    EXPECT_EQ(spectrum.freqs[0], 0.0);
    EXPECT_EQ(spectrum.freqs[1], kLiveBinWidth);
    EXPECT_EQ(spectrum.freqs[2], 5.38330078125);
    EXPECT_EQ(spectrum.freqs.back(), 22047.308349609375);
    for (double m : spectrum.magnitude) ASSERT_EQ(m, 0.0);
}

TEST(ComputeFft, ConstantFramesPutEverythingInTheZeroBinAndClip) {
    const Spectrum ones = compute_fft(std::vector<double>(16384, 1.0));
    EXPECT_NEAR(ones.magnitude[0], 16384.0, 1e-9);
    for (size_t k = 1; k < ones.magnitude.size(); ++k) ASSERT_NEAR(ones.magnitude[k], 0.0, 1e-9) << k;

    const Spectrum hundreds = compute_fft(std::vector<double>(16384, 100.0));
    EXPECT_EQ(hundreds.magnitude[0], 500000.0);  // 1,638,400 before the clip
}

TEST(ComputeFft, BinCentredCosineLandsInItsBinAndLoudOnesClip) {
    const Spectrum quiet = compute_fft(cosine_at_bin(10, 100));
    EXPECT_EQ(quiet.freqs[100], 269.1650390625);
    EXPECT_NEAR(quiet.magnitude[100], 81920.0, 1e-6);
    for (size_t k = 0; k < quiet.magnitude.size(); ++k) {
        if (k == 100) continue;
        ASSERT_NEAR(quiet.magnitude[k], 0.0, 1e-6) << k;
    }
    // 1000 * 8192 = 8,192,000 before the clip.
    EXPECT_EQ(compute_fft(cosine_at_bin(1000, 100)).magnitude[100], 500000.0);
}

TEST(ComputeFft, ShortFrames) {
    // One sample gives 1 / 2 = 0 bins, which is an empty result and not an error.
    EXPECT_TRUE(compute_fft(std::vector<double>{42.0}).freqs.empty());
    EXPECT_TRUE(compute_fft(std::vector<double>{42.0}).magnitude.empty());

    const Spectrum two = compute_fft(std::vector<double>{3.0, -7.0});
    EXPECT_EQ(two.freqs, std::vector<double>{0.0});
    // The zero bin is the size of the plain sum: 3 - 7 = -4 gives 4.
    EXPECT_EQ(two.magnitude, std::vector<double>{4.0});

    const std::vector<double> five_samples = {1, 2, 3, 4, 5};
    const Spectrum five = compute_fft(five_samples);
    // Written as a reciprocal of a product because the result is compared exactly; 44100 / 5 is
    // the same number on paper but may round differently.
    const double w = 1.0 / (5 * (1.0 / 44100));
    EXPECT_EQ(five.freqs, (std::vector<double>{0.0, w}));
    EXPECT_THAT(five.magnitude, testing::Pointwise(testing::DoubleNear(1e-9), naive_magnitudes(five_samples)));
}

TEST(ComputeFft, EmptyFrameIsAnErrorWithAMessage) {
    // Caught by hand, not with EXPECT_THROW, so that the message can be read too.
    try {
        compute_fft(std::vector<double>{});
        FAIL() << "no error for an empty frame";
    } catch (const std::invalid_argument& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr("empty"));
    }
}

TEST(ComputeFft, AgreesWithTheDefinitionForAnyLengthAndRate) {
    // Alternating lengths also exercise replacing the cached transform.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-40.0, 40.0);
    // Odd, prime, composite and power-of-two lengths are mixed, and 3 and 16 come back after other
    // sizes have been used.
    const size_t lengths[] = {3, 16, 17, 97, 16, 128, 243, 1000, 3};
    for (const size_t n : lengths) {
        SCOPED_TRACE("N = " + std::to_string(n));
        std::vector<double> x(n);
        // At most 40 * 1000 = 40,000 can add up in a bin, so the clip never hides a difference
        // here.
        for (double& v : x) v = sample(random);
        const double rate = n % 2 ? 8000.0 : 44100.0;
        const Spectrum spectrum = compute_fft(x, rate);
        ASSERT_EQ(spectrum.freqs.size(), n / 2);
        const double w = 1.0 / (double(n) * (1.0 / rate));
        for (size_t k = 0; k < spectrum.freqs.size(); ++k) ASSERT_EQ(spectrum.freqs[k], double(k) * w);
        EXPECT_THAT(spectrum.magnitude, testing::Pointwise(testing::DoubleNear(1e-7), naive_magnitudes(x)));
    }
}

TEST(ComputeFft, SixteenBitFramesKeepTheirIntegerValues) {
    std::vector<int16_t> samples(16384);
    std::vector<double> as_double(16384);
    for (int i = 0; i < 16384; ++i) {
        // Each third sample is the lowest 16-bit value, which has no positive counterpart in that
        // type. The rest wrap through the range -32768 to 32767.
        samples[i] = static_cast<int16_t>(i % 3 == 0 ? -32768 : (i * 37) % 65536 - 32768);
        as_double[i] = samples[i];
    }
    const Spectrum from_int = compute_fft(samples);
    const Spectrum from_double = compute_fft(as_double);
    // A double holds any 16-bit integer exactly, so both inputs must give identical results with
    // no tolerance.
    EXPECT_EQ(from_int.magnitude, from_double.magnitude);
    EXPECT_EQ(from_int.freqs, from_double.freqs);
    for (double m : from_int.magnitude) ASSERT_LE(m, 500000.0);
}

// --- peak detection ---------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the line ends, and a final newline adds no empty line, so the size is the
    // number of lines written.
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

struct Detection {
    std::vector<DetectedPeak> peaks;
    std::vector<std::string> lines;
};

// Debug is on by default here. A frame with usable bins then writes eight lines: index 5 is the
// match rate, 6 the threshold and 7 the peaks or the reason for suppressing them.
Detection detect(const std::vector<double>& freqs, const std::vector<double>& mags, double threshold = 250000,
                 double gate = 0.125, bool debug = true) {
    std::ostringstream out;
    Detection result;
    result.peaks = detect_peaks(freqs, mags, threshold, gate, debug, out);
    result.lines = lines_of(out.str());
    return result;
}

const DetectedPeak kSolar528{528.0, 300000.0, "528 Hz " EN_DASH " Solar Plexus Chakra (3rd)", "yellow"};

TEST(DetectPeaks, WritesEveryDiagnosticLineOfAPassingFrame) {
    // The 0 Hz bin is the strongest but is not a candidate, so the rate is 1/2 and not 1/3.
    const Detection d = detect({0, 100, 528}, {1000000, 300000, 300000});
    EXPECT_EQ(d.peaks, std::vector<DetectedPeak>{kSolar528});
    EXPECT_THAT(d.lines,
                testing::ElementsAre("Raw freqs sample: [0, 100, 528]", "Raw mags sample: [1000000, 300000, 300000]",
                                     "NaNs in freqs: False", "NaNs in magnitude: False", "Zeros in magnitude: 0",
                                     "Match rate: 1/2 (50.0%)", "Threshold========> 250000",
                                     "peaks::::::::::::::::: [(528, 300000, \"528 Hz " EN_DASH
                                     " Solar Plexus Chakra (3rd)\", \"yellow\")]"));
}

TEST(DetectPeaks, MatchRateGateCountsEveryCandidateThatWasWalked) {
    struct Case {
        int unmatched;
        bool passes;
        const char* rate_line;
    };
    // The gate is inclusive: 1/8 is exactly 0.125 and passes, while 1/9 falls below it.
    const Case cases[] = {{8, false, "Match rate: 1/9 (11.1%)"}, {7, true, "Match rate: 1/8 (12.5%)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unmatched) + " unmatched");
        std::vector<double> freqs, mags;
        for (int i = 0; i < c.unmatched; ++i) {
            // Steps of 3 Hz keep the unmatched bins clear of the 2 Hz skip radius. They tie with
            // the 528 Hz bin and come before it, so they are walked first.
            freqs.push_back(100 + 3 * i);
            mags.push_back(300000);
        }
        freqs.push_back(528);
        mags.push_back(300000);
        const Detection d = detect(freqs, mags);
        ASSERT_EQ(d.lines.size(), 8u);
        EXPECT_EQ(d.lines[5], c.rate_line);
        if (c.passes) {
            EXPECT_EQ(d.peaks, std::vector<DetectedPeak>{kSolar528});
            EXPECT_THAT(d.lines[7], testing::StartsWith("peaks::::::::::::::::: [(528, "));
        } else {
            EXPECT_TRUE(d.peaks.empty());
            EXPECT_EQ(d.lines[7], "[INFO] Match rate below threshold (11.1% < 12.5%), suppressing detection.");
        }
    }
}

TEST(DetectPeaks, OnlyAcceptedPeaksSuppressNeighboursWithinTwoHertz) {
    struct Case {
        std::vector<double> freqs, mags;
        const char* rate_line;
        std::vector<double> peak_freqs;
    };
    // In the first case 529.5 is hidden and not counted; in the second a distance of exactly 2 Hz
    // hides nothing. In the third, 100 Hz matches no band, so 101.5 is still counted and the rate
    // is 1/3.
    const Case cases[] = {
        {{528.0, 529.5}, {400000, 300000}, "Match rate: 1/1 (100.0%)", {528.0}},
        {{528.0, 530.0}, {400000, 300000}, "Match rate: 2/2 (100.0%)", {528.0, 530.0}},
        {{100.0, 101.5, 528.0}, {400000, 350000, 300000}, "Match rate: 1/3 (33.3%)", {528.0}},
    };
    for (const Case& c : cases) {
        const Detection d = detect(c.freqs, c.mags);
        ASSERT_EQ(d.lines.size(), 8u);
        EXPECT_EQ(d.lines[5], c.rate_line);
        std::vector<double> peak_freqs;
        for (const DetectedPeak& p : d.peaks) peak_freqs.push_back(p.freq);
        EXPECT_EQ(peak_freqs, c.peak_freqs) << c.rate_line;
    }
}

TEST(DetectPeaks, StrongestFirstAndEqualMagnitudesInInputOrder) {
    // 396 Hz sits exactly on the threshold and is kept. 741 precedes 528 at the same magnitude
    // because it comes first in the input.
    const Detection d = detect({741, 528, 396, 963}, {500000, 500000, 250000, 500001}, 250000, 0.125, false);
    std::vector<double> order;
    for (const DetectedPeak& p : d.peaks) order.push_back(p.freq);
    EXPECT_EQ(order, (std::vector<double>{963, 741, 528, 396}));
    ASSERT_EQ(d.lines.size(), 1u);  // the result line is written with debug off too
    EXPECT_THAT(d.lines[0], testing::StartsWith("peaks::::::::::::::::: [(963, 500001, "));
}

TEST(DetectPeaks, ClippedBinsOfALoudSpectrumComeLowestFrequencyFirst) {
    std::vector<double> freqs(8192), mags(8192, 0.0), matched_freqs;
    for (size_t k = 0; k < freqs.size(); ++k) {
        freqs[k] = double(k) * kLiveBinWidth;
        // Bins are 2.69 Hz apart, wider than the skip radius, so none of the tied bins is hidden
        // and each must be reported.
        if (freqs[k] > 380 && freqs[k] < 1150 && match_frequency_to_band(freqs[k])) {
            mags[k] = 500000;
            matched_freqs.push_back(freqs[k]);
        }
    }
    ASSERT_GT(matched_freqs.size(), 100u);
    std::vector<double> order;
    for (const DetectedPeak& p : detect(freqs, mags, 250000, 0.125, false).peaks) order.push_back(p.freq);
    EXPECT_EQ(order, matched_freqs);
}

TEST(DetectPeaks, DropsNonFiniteAndNonPositiveBins) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // Four bins fail on one value and -528 on its sign, which leaves 432 Hz as the sole candidate
    // and the rate at 1/1. The raw samples and the NaN lines still describe the unfiltered input.
    const Detection d = detect({nan, 528, inf, 432, -528, 741}, {300000, nan, 300000, 300000, 300000, inf});
    ASSERT_EQ(d.peaks.size(), 1u);
    EXPECT_EQ(d.peaks[0].freq, 432);
    EXPECT_EQ(d.lines[0], "Raw freqs sample: [nan, 528, inf, 432, -528, 741]");
    EXPECT_EQ(d.lines[2], "NaNs in freqs: True");
    EXPECT_EQ(d.lines[3], "NaNs in magnitude: True");
    EXPECT_EQ(d.lines[5], "Match rate: 1/1 (100.0%)");
}

TEST(DetectPeaks, FramesWithNothingToDetect) {
    std::vector<double> live_freqs(8192);
    for (size_t k = 0; k < live_freqs.size(); ++k) live_freqs[k] = double(k) * kLiveBinWidth;

    const Detection silent = detect(live_freqs, std::vector<double>(8192, 0.0));
    EXPECT_TRUE(silent.peaks.empty());
    // Without usable bins the report ends at the match rate, with no threshold or result line.
    ASSERT_EQ(silent.lines.size(), 6u);
    // The sample shows the first ten values of a longer list.
    EXPECT_EQ(silent.lines[0],
              "Raw freqs sample: [0, 2.691650390625, 5.38330078125, 8.074951171875, 10.7666015625, "
              "13.458251953125, 16.14990234375, 18.841552734375, 21.533203125, 24.224853515625]");
    EXPECT_EQ(silent.lines[4], "Zeros in magnitude: 8192");
    EXPECT_EQ(silent.lines[5], "Match rate: 0/0 (no usable data)");

    const Detection empty = detect({}, {});
    EXPECT_TRUE(empty.peaks.empty());
    // Empty input says "no data", unlike the silent frame's "no usable data".
    EXPECT_THAT(empty.lines,
                testing::ElementsAre("Raw freqs sample: []", "Raw mags sample: []", "NaNs in freqs: False",
                                     "NaNs in magnitude: False", "Zeros in magnitude: 0", "Match rate: 0/0 (no data)"));

    const Spectrum loud = compute_fft(cosine_at_bin(1000, 196));  // 527.56 Hz, clipped to 500,000
    const Detection unreachable = detect(loud.freqs, loud.magnitude, 500001);
    EXPECT_TRUE(unreachable.peaks.empty());
    ASSERT_EQ(unreachable.lines.size(), 8u);
    // These bins are usable but none is strong, so the rate is printed as 0.0% and the gate line
    // follows.
    EXPECT_EQ(unreachable.lines[5], "Match rate: 0/0 (0.0%)");
    EXPECT_EQ(unreachable.lines[6], "Threshold========> 500001");
    EXPECT_EQ(unreachable.lines[7], "[INFO] Match rate below threshold (0.0% < 12.5%), suppressing detection.");

    // A gate of 0 lets a rate of 0 pass, so an empty list of peaks is written in place of the
    // suppression message.
    const Detection ungated = detect({100}, {300000}, 250000, 0.0);
    EXPECT_TRUE(ungated.peaks.empty());
    EXPECT_EQ(ungated.lines.back(), "peaks::::::::::::::::: []");

    EXPECT_TRUE(detect({100}, {300000}, 250000, 0.125, false).lines.empty());  // gated, debug off: silent
}

TEST(DetectPeaks, FindsABinCentredToneInALiveFrame) {
    // 40 * 8192 stays between the threshold and the clip, so the true magnitude can be checked.
    const Spectrum spectrum = compute_fft(cosine_at_bin(40, 161));  // 433.36 Hz, 327,680 in its bin
    const Detection d = detect(spectrum.freqs, spectrum.magnitude, 250000, 0.125, false);
    ASSERT_EQ(d.peaks.size(), 1u);
    EXPECT_EQ(d.peaks[0].freq, 161 * kLiveBinWidth);
    EXPECT_NEAR(d.peaks[0].mag, 327680.0, 1e-6);
    // 433.36 Hz lies outside the table's 431.5 to 432.5 and is still labelled, so matching is
    // wider than the bare row limits.
    EXPECT_EQ(d.peaks[0].label, "432 Hz " EN_DASH " Heart Chakra (4th)");
    EXPECT_EQ(d.peaks[0].color, "green");
}

TEST(DetectPeaks, UnequalLengthsAreACallerError) {
    std::ostringstream out;
    // The lengths are checked even with debug off.
    EXPECT_THROW(detect_peaks({1, 2}, {1}, 250000, 0.125, false, out), std::invalid_argument);
}

}  // namespace
}  // namespace orvelune
