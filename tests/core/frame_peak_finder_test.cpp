/*
 * Holds FramePeakFinder to the results of detect_band_peaks, which serves as the reference. Both
 * get the same frequencies, magnitudes, threshold and minimum match rate, and their peaks must
 * agree exactly and in order. search_band_peaks supplies the counts behind the gate, so the tests
 * can tell a suppressed frame from one with no match and can set a rate right at the limit.
 */
#include "frame_peak_finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;

void expect_same_peaks(const std::vector<BandPeak>& expected, const std::vector<BandPeak>& got, const char* what) {
    // Ends this helper on a size mismatch, before the loop indexes both lists.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].freq, expected[i].freq) << what << " #" << i;
        EXPECT_EQ(got[i].mag, expected[i].mag) << what << " #" << i;
        // Compared by address: both must point to the same band row.
        EXPECT_EQ(got[i].band, expected[i].band) << what << " #" << i;
    }
}

// Frames of band tones, off-band tones and noise at many levels: strong bins
// by the hundred, runs of clipped ties, frames the match-rate gate silences.
std::vector<double> frame_spectrum(std::mt19937& random) {
    const size_t n = 16384;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double tones[] = {136.1, 396.2,  417.0, 432.0,  528.3,  741.0, 777.5,
                            963.0, 1111.0, 250.0, 1500.0, 3000.0, 80.0};
    std::vector<double> frame(n, 0.0);
    const double noise = 3000 * unit(random) * unit(random);
    for (double& x : frame) x = noise * (unit(random) - 0.5);
    for (const double f : tones) {
        // Each tone is left out about six times in ten, so frames differ in which bands they
        // touch.
        if (unit(random) < 0.6) continue;
        const double amplitude = 20000 * std::pow(unit(random), 3);
        // Few of these tones complete a whole number of cycles in the frame, so a loud one spreads
        // over many bins and gives long runs of strong ones.
        for (size_t t = 0; t < n; ++t) frame[t] += amplitude * std::sin(2 * kPi * f * double(t) / 44100.0);
    }
    return compute_fft(frame).magnitude;
}

TEST(FramePeakFinder, FindsWhatDetectBandPeaksFindsOnRecordingFrames) {
    const std::vector<double> freqs = spectrum_frequencies(16384, 44100);
    // One finder serves all frames, thresholds and rates, so state carried from one call into the
    // next would show.
    FramePeakFinder finder(freqs);
    std::mt19937 random(17);
    int gated = 0;
    int detected = 0;
    for (int frame = 0; frame < 60; ++frame) {
        const std::vector<double> magnitudes = frame_spectrum(random);
        for (const double threshold : {0.0, 25000.0, 250000.0, 500000.0, 1e6}) {
            for (const double rate : {0.125, 0.5}) {
                std::vector<BandPeak> expected;
                // Starts with a made-up entry that find has to discard, even when the gate leaves
                // no peaks to report.
                std::vector<BandPeak> got{{1.0, 1.0, nullptr}};
                detect_band_peaks(freqs, magnitudes, threshold, expected, rate);
                finder.find(magnitudes, threshold, got, rate);
                expect_same_peaks(expected, got, "frame");
                const BandPeakSearch search = search_band_peaks(freqs, magnitudes, threshold);
                // Matches without reported peaks mean that the gate suppressed them; frames with
                // no match are not counted.
                gated += search.matched > 0 && expected.empty();
                detected += !expected.empty();
            }
        }
    }
    // The frames must have tried both sides of the gate.
    EXPECT_GT(gated, 10);
    EXPECT_GT(detected, 50);
}

TEST(FramePeakFinder, KeepsTheInputOrderOfEqualMagnitudesAndSkipsUnusableBins) {
    std::vector<double> freqs = spectrum_frequencies(16384, 44100);
    freqs[300] = std::nan("");  // a bin without a usable frequency
    FramePeakFinder finder(freqs);
    std::vector<double> magnitudes(freqs.size(), 0.0);
    magnitudes[0] = 500000;                                       // 0 Hz is never a peak
    magnitudes[300] = 500000;                                     // nor is a bin of no frequency
    // At 2.69 Hz apart these 11 bins are outside each other's skip radius, so none is hidden.
    for (size_t k = 190; k <= 200; ++k) magnitudes[k] = 500000;   // 511 .. 538 Hz, ties
    // Four strong bins that match nothing make the total 11 + 4 = 15, larger than the matches, and
    // keep the rate below 1.
    for (size_t k = 1000; k < 1004; ++k) magnitudes[k] = 300000;  // off the bands
    // Bins 160 and 161 lie at 430.66 and 433.36 Hz, around the 432 Hz band, so a search that let
    // them through would change the counts.
    magnitudes[160] = std::nan("");
    magnitudes[161] = std::numeric_limits<double>::infinity();
    const BandPeakSearch search = search_band_peaks(freqs, magnitudes, 250000);
    ASSERT_GT(search.matched, 0);
    ASSERT_GT(search.total, search.matched);
    // Exactly the rate these bins give: counting one bin too many would gate.
    const double rate = double(search.matched) / search.total;
    std::vector<BandPeak> expected;
    std::vector<BandPeak> got;
    detect_band_peaks(freqs, magnitudes, 250000, expected, rate);
    finder.find(magnitudes, 250000, got, rate);
    ASSERT_EQ(expected.size(), size_t(search.matched));
    expect_same_peaks(expected, got, "ties");
}

TEST(FramePeakFinder, BinsCloserThanTheSkipRadiusHideTheirNeighboursAsBefore) {
    // A 65,536-sample frame has bins 0.67 Hz apart: the strongest bin hides
    // the next ones.
    const std::vector<double> freqs = spectrum_frequencies(65536, 44100);
    FramePeakFinder finder(freqs);
    std::vector<double> magnitudes(freqs.size(), 0.0);
    // Five levels repeat along the run. Bin 784, at 527.6 Hz and the top level, hides the two bins
    // on each side, up to 1.35 Hz away; the third is 2.02 Hz away and is not hidden by it.
    for (size_t k = 780; k <= 800; ++k) magnitudes[k] = 300000 + double(k % 5);
    std::vector<BandPeak> expected;
    std::vector<BandPeak> got;
    detect_band_peaks(freqs, magnitudes, 250000, expected, 0.125);
    finder.find(magnitudes, 250000, got, 0.125);
    ASSERT_GT(expected.size(), 1u);
    ASSERT_LT(expected.size(), 21u);
    expect_same_peaks(expected, got, "close bins");
}

TEST(FramePeakFinder, RefusesASpectrumOfAnotherLength) {
    FramePeakFinder finder(spectrum_frequencies(16384, 44100));
    std::vector<BandPeak> peaks;
    // 100 magnitudes cannot be paired with this finder's frequencies, and the call throws instead
    // of reading a partial spectrum.
    EXPECT_THROW(finder.find(std::vector<double>(100, 1e6), 250000, peaks), std::invalid_argument);
}

}  // namespace
}  // namespace orvelune
