/*
 * Checks a band peak search against a slow reference that sorts the strong bins and walks them one
 * by one. Most tests build a frequency list and magnitudes, run both at several thresholds and
 * compare the counts, the rate and the peaks exactly and in order. One result object is reused
 * from search to search, so anything left over from an earlier frame shows up as a mismatch. The
 * random engines have fixed seeds.
 */
#include "core/detection/band_peak_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/detection/alert_system.h"
#include "core/detection/fft_processor.h"
#include "support/tones.h"

namespace orvelune {
namespace {

// The search's rule the plain way: every strong bin, strongest first.
BandPeakSearch walk_every_strong_bin(const std::vector<double>& freqs, const std::vector<double>& magnitudes,
                                     double threshold) {
    struct Strong {
        double freq;
        double mag;
    };
    std::vector<Strong> strong;
    BandPeakSearch found;
    for (size_t i = 0; i < freqs.size(); ++i) {
        // Non-finite values must go before the sort: a NaN magnitude would break the ordering that
        // std::stable_sort relies on.
        const bool usable =
            std::isfinite(freqs[i]) && freqs[i] > 0 && std::isfinite(magnitudes[i]) && magnitudes[i] > 0;
        // Set before the threshold is applied, so a frame that is merely too quiet is still
        // usable, with a total of 0.
        found.usable = found.usable || usable;
        if (usable && magnitudes[i] >= threshold) strong.push_back({freqs[i], magnitudes[i]});
    }
    // The sort must be stable: equal magnitudes keep their input order, and that order decides
    // which of two close bins hides the other.
    std::stable_sort(strong.begin(), strong.end(), [](const Strong& a, const Strong& b) { return a.mag > b.mag; });
    for (const Strong& bin : strong) {
        // Bins are measured against accepted band peaks, so a strong bin outside the bands adds to
        // the total but hides nothing. With a peak at 528 Hz, 529.5 is passed over uncounted,
        // while 530 stays because 2.0 is not below 2.0.
        const bool hidden = std::any_of(found.peaks.begin(), found.peaks.end(),
                                        [&](const BandPeak& peak) { return std::abs(bin.freq - peak.freq) < 2.0; });
        if (hidden) continue;
        ++found.total;
        if (const FrequencyBand* band = match_frequency_to_band(bin.freq))
            found.peaks.push_back({bin.freq, bin.mag, band});
    }
    found.matched = int(found.peaks.size());
    // No match gives rate 0 and avoids 0/0. One match among three counted bins gives 1/3.
    found.rate = found.matched == 0 ? 0.0 : double(found.matched) / found.total;
    return found;
}

void expect_same_search(const BandPeakSearch& expected, const BandPeakSearch& got, const std::string& what) {
    EXPECT_EQ(got.matched, expected.matched) << what;
    EXPECT_EQ(got.total, expected.total) << what;
    EXPECT_EQ(got.rate, expected.rate) << what;
    EXPECT_EQ(got.usable, expected.usable) << what;
    // Stops this helper before the loop could index past the shorter list; the calling test
    // carries on.
    ASSERT_EQ(got.peaks.size(), expected.peaks.size()) << what;
    for (size_t i = 0; i < got.peaks.size(); ++i) {
        EXPECT_EQ(got.peaks[i].freq, expected.peaks[i].freq) << what << " #" << i;
        EXPECT_EQ(got.peaks[i].mag, expected.peaks[i].mag) << what << " #" << i;
        // Bands compare as pointers, so both searches must name the same table row, not just equal
        // text.
        EXPECT_EQ(got.peaks[i].band, expected.peaks[i].band) << what << " #" << i;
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
    // The product of two draws favours quiet noise, as the cube below favours quiet tones: a draw
    // of 0.5 gives 20000 * 0.125 = 2500.
    const double noise = 3000 * unit(random) * unit(random);
    for (double& x : frame) x = noise * (unit(random) - 0.5);
    for (const double f : tones) {
        if (unit(random) < 0.6) continue;
        testing::add_tones(frame, {{f, 20000 * std::pow(unit(random), 3)}});
    }
    return compute_fft(frame).magnitude;
}

TEST(BandPeakFinder, FindsWhatWalkingEveryStrongBinFindsOnRecordingFrames) {
    const std::vector<double> freqs = spectrum_frequencies(16384, 44100);
    const BandPeakFinder finder(freqs);
    std::mt19937 random(17);
    int gated = 0;
    int detected = 0;
    BandPeakSearch found;
    for (int frame = 0; frame < 60; ++frame) {
        const std::vector<double> magnitudes = frame_spectrum(random);
        // At -1 and 0 each usable bin is strong, 500000 is met by clipped bins alone, and 1e6 lies
        // above the clip, so nothing is found and the rate is 0.
        for (const double threshold : {-1.0, 0.0, 25000.0, 250000.0, 500000.0, 1e6}) {
            const BandPeakSearch expected = walk_every_strong_bin(freqs, magnitudes, threshold);
            finder.search(magnitudes, threshold, found);
            expect_same_search(expected, found, "frame " + std::to_string(frame));
            for (const double rate : {0.125, 0.5}) {
                finder.find(magnitudes, threshold, found, rate);
                const bool passes = expected.rate >= rate;
                EXPECT_EQ(found.peaks.size(), passes ? expected.peaks.size() : 0u);
                // Frames without a match count for neither side, since their empty result says
                // nothing about the gate.
                gated += expected.matched > 0 && !passes;
                detected += expected.matched > 0 && passes;
            }
        }
    }
    // The frames must have tried both sides of the gate.
    EXPECT_GT(gated, 10);
    EXPECT_GT(detected, 50);
}

TEST(BandPeakFinder, BinsCloserThanTheSkipRadiusHideTheirNeighbours) {
    // A 65,536-sample frame has bins 0.67 Hz apart: a strong bin hides its
    // neighbours, band bins or not, and one beside a band is hidden by the
    // band's peak.
    const std::vector<double> freqs = spectrum_frequencies(65536, 44100);
    const BandPeakFinder finder(freqs);
    std::mt19937 random(8);
    std::uniform_real_distribution<double> level(250000, 400000);
    BandPeakSearch found;
    for (int round = 0; round < 20; ++round) {
        std::vector<double> magnitudes(freqs.size(), 0.0);
        // Rounding leaves four levels, 250000 to 400000, all at or above the threshold, so many of
        // these 61 bins tie.
        for (size_t k = 760; k <= 820; ++k) magnitudes[k] = std::round(level(random) / 50000) * 50000;  // ties
        for (size_t k = 640; k <= 660; ++k) magnitudes[k] = level(random);  // beside 432 Hz's window
        const BandPeakSearch expected = walk_every_strong_bin(freqs, magnitudes, 250000);
        finder.search(magnitudes, 250000, found);
        ASSERT_GT(expected.peaks.size(), 1u);
        // 61 + 21 = 82 bins are strong, so a smaller total proves that some were hidden.
        ASSERT_LT(expected.total, 82);
        expect_same_search(expected, found, "round " + std::to_string(round));
    }
}

TEST(BandPeakFinder, TakesFrequenciesInAnyOrderAndPassesOverUnusableBins) {
    std::vector<double> freqs = spectrum_frequencies(4096, 44100);
    std::mt19937 random(11);
    // In shuffled input, ties must follow the position in the list and not the frequency.
    std::shuffle(freqs.begin(), freqs.end(), random);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    freqs[0] = nan;
    freqs[1] = -528;
    freqs[2] = inf;
    freqs[3] = 0;
    // Neighbouring bins of this spectrum are 10.77 Hz apart, too far to hide one another; this one
    // brings in a pair closer than 2 Hz.
    freqs[4] = 528.5;  // a second bin beside the one at 527.6 Hz
    const BandPeakFinder finder(freqs);
    std::uniform_int_distribution<int> kind(0, 9);
    BandPeakSearch found;
    for (int round = 0; round < 50; ++round) {
        std::vector<double> magnitudes(freqs.size());
        for (double& m : magnitudes) {
            // Kinds 3 to 5 tie at 500000, exactly the highest threshold below, and 6 to 9 give
            // 600000 to 900000. The other three kinds are unusable.
            const int k = kind(random);
            m = k == 0 ? nan : k == 1 ? inf : k == 2 ? -1e6 : k < 6 ? 500000 : 100000.0 * k;
        }
        for (const double threshold : {0.0, 250000.0, 500000.0}) {
            const BandPeakSearch expected = walk_every_strong_bin(freqs, magnitudes, threshold);
            finder.search(magnitudes, threshold, found);
            expect_same_search(expected, found, "round " + std::to_string(round));
        }
    }
    std::vector<double> silence(freqs.size(), 0.0);
    // The remaining zeros meet the threshold of 0.0 but are not above 0, so no bin has both a
    // usable frequency and a usable magnitude.
    silence[0] = silence[1] = 1e6;  // only on the bins without a usable frequency
    finder.search(silence, 0.0, found);
    EXPECT_FALSE(found.usable);
    EXPECT_EQ(found.total, 0);
}

TEST(BandPeakFinder, RefusesASpectrumOfAnotherLength) {
    const BandPeakFinder finder(spectrum_frequencies(16384, 44100));
    BandPeakSearch found;
    // Magnitudes pair with frequencies by position, so a list of 100 cannot belong to this finder
    // and is refused with an exception.
    EXPECT_THROW(finder.search(std::vector<double>(100, 1e6), 250000, found), std::invalid_argument);
}

}  // namespace
}  // namespace orvelune
