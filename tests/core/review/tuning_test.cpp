/*
 * Checks how a spectrum is judged for 432 Hz or 440 Hz tuning. Detection sums the amplitude in a
 * window around each target and relates it to the total; a separate step compares the window's
 * peak with the median of the whole spectrum. Classification combines the two shares with that
 * signal-to-noise ratio into a confidence and a message, and the verdict is finally copied into a
 * balance report. The window limits matter most, because on the live spectrum a window is barely
 * wide enough to hold one bin.
 */
#include "core/review/tuning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/review/review_helpers.h"
#include "test_text.h"

namespace orvelune {
namespace {

// This is 11025/4096, which a double holds exactly. Multiples of it and the window edges are exact
// too, so the tests can compare them without a tolerance.
constexpr double kLiveBinWidth = 2.691650390625;
const double kNaN = std::nan("");
const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> live_freqs() {
    std::vector<double> freqs(8192);
    for (size_t k = 0; k < freqs.size(); ++k) freqs[k] = double(k) * kLiveBinWidth;
    return freqs;
}

// A live spectrum whose 432 Hz window (bin 160) and 440 Hz window (bin 163)
// hold the given shares of a total of 100; the rest sits in the 0 Hz bin.
std::vector<double> live_mags_with_shares(double pct432, double pct440) {
    std::vector<double> mags(8192, 0.0);
    mags[160] = pct432;
    mags[163] = pct440;
    mags[0] = 100 - pct432 - pct440;
    return mags;
}

TEST(DetectTuning, WindowsOnTheLiveSpectrumHoldOneBinEach) {
    std::vector<double> mags(8192);
    // With each amplitude equal to its bin index, a window's energy names the bin it caught: 160
    // means bin 160 and nothing else.
    for (size_t k = 0; k < mags.size(); ++k) mags[k] = double(k);
    const TuningInfo info = detect_tuning(live_freqs(), mags);

    EXPECT_EQ(info.bin_width, kLiveBinWidth);
    // Half the bin width, which replaces the default tolerance of 1.0 because it is larger. A
    // window of 1.0 on either side would reach down to 431 Hz and miss bin 160 at 430.66 Hz.
    EXPECT_EQ(info.used_tolerance, 1.3458251953125);
    EXPECT_EQ(info.total_energy, 8191.0 * 8192 / 2);
    ASSERT_EQ(info.targets.size(), 2u);
    const TuningTarget* at432 = info.targets.find("432Hz");
    const TuningTarget* at440 = info.targets.find("440Hz");
    ASSERT_TRUE(at432 && at440);
    EXPECT_EQ(info.targets.begin()->first, "432Hz");
    EXPECT_EQ(at432->window, std::make_pair(430.6541748046875, 433.3458251953125));
    // Bin 163 at 438.74 Hz is inside, while bin 164 at 441.43 Hz falls just beyond the upper edge.
    EXPECT_EQ(at440->window, std::make_pair(438.6541748046875, 441.3458251953125));
    EXPECT_EQ(at432->energy, 160.0);  // only 430.6640625 Hz
    EXPECT_EQ(at440->energy, 163.0);  // only 438.739013671875 Hz
    EXPECT_EQ(at440->pct_of_total, 163.0 / info.total_energy * 100);
    EXPECT_EQ(info.detected, std::nullopt);  // far below 1 %
}

TEST(DetectTuning, DegenerateSpectra) {
    const TuningInfo empty = detect_tuning({}, {});
    EXPECT_TRUE(empty.targets.empty());
    EXPECT_EQ(empty.detected, std::nullopt);
    EXPECT_EQ(empty.bin_width, 0.0);
    EXPECT_EQ(empty.used_tolerance, 1.0);
    EXPECT_EQ(empty.min_pct_for_detection, 1.0);
    EXPECT_EQ(empty.total_energy, 0.0);

    // One finite frequency: the bin width falls back to the tolerance; the
    // amplitude at the NaN frequency takes no part.
    const TuningInfo single = detect_tuning({432.0, kNaN}, {5.0, 7.0});
    EXPECT_EQ(single.bin_width, 1.0);
    EXPECT_EQ(single.used_tolerance, 1.0);
    EXPECT_EQ(single.total_energy, 5.0);
    EXPECT_EQ(single.targets.find("432Hz")->pct_of_total, 100.0);
    EXPECT_EQ(single.detected, "432Hz");

    // Non-finite amplitudes count as 0; spacings are taken in array order.
    const TuningInfo odd = detect_tuning({431.0, 432.0, 438.0, kInf, 440.0}, {kInf, 2.0, kNaN, 9.0, 2.0});
    // The value 9 belongs to the infinite frequency and is dropped with it. The infinite and NaN
    // amplitudes keep their places as zeros, leaving 2 + 2.
    EXPECT_EQ(odd.total_energy, 4.0);
    EXPECT_EQ(odd.bin_width, 2.0);  // spacings 1, 6, 2: median 2
    EXPECT_EQ(odd.targets.find("432Hz")->energy, 2.0);
    EXPECT_EQ(odd.targets.find("440Hz")->energy, 2.0);
}

TEST(DetectTuning, DetectionThresholdIsInclusiveAndTiesGoToTheEarlierTarget) {
    std::vector<double> freqs(1000);
    for (size_t i = 0; i < freqs.size(); ++i) freqs[i] = double(i);
    std::vector<double> mags(1000, 0.0);

    mags[432] = 1.0;
    mags[0] = 99.0;
    EXPECT_EQ(detect_tuning(freqs, mags).detected, "432Hz");
    // The total stays at 100, so the share is 0.99% and just misses the limit of 1%.
    mags[432] = 0.99;
    mags[0] = 99.01;
    EXPECT_EQ(detect_tuning(freqs, mags).detected, std::nullopt);

    // Both windows now hold the same energy, well above the limit, so the order of the targets
    // decides.
    mags[432] = mags[440] = 5.0;
    EXPECT_EQ(detect_tuning(freqs, mags).detected, "432Hz");
}

TEST(DetectTuning, TargetsNamedAlikeShareOneEntry) {
    const std::vector<double> freqs = {430, 431, 432, 433, 434, 440};
    const std::vector<double> mags = {1, 1, 1, 1, 1, 5};
    // Both 432.0 and 432.4 are named "432Hz", so the later one overwrites the entry but keeps its
    // first position. Its window runs from 431.4 to 433.4 and holds the bins at 432 and 433, hence
    // an energy of 2, where the window of 432.0 would have held three bins.
    const TuningInfo info = detect_tuning(freqs, mags, {432.0, 440.0, 432.4});
    ASSERT_EQ(info.targets.size(), 2u);
    EXPECT_EQ(info.targets.begin()->first, "432Hz");
    EXPECT_EQ(info.targets.begin()->second.window, std::make_pair(432.4 - 1.0, 432.4 + 1.0));  // 432.4 took its place
    EXPECT_EQ(info.targets.begin()->second.energy, 2.0);
    // Halves round to the even neighbour, so 432.5 goes down and 433.5 goes up. A small negative
    // value must not print as "-0Hz".
    EXPECT_EQ(tuning_target_name(432.5), "432Hz");
    EXPECT_EQ(tuning_target_name(433.5), "434Hz");
    EXPECT_EQ(tuning_target_name(-0.4), "0Hz");
}

TEST(DetectTuning, UnequalShapesAreAnError) {
    try {
        detect_tuning({1, 2, 3}, {1, 2});
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        // The lengths appear in the form of array shapes, frequencies first, so changing the
        // wording breaks this exact match.
        EXPECT_STREQ(error.what(), "frequencies and amplitudes must have same shape: (3,) != (2,)");
    }
}

TEST(DetectTuning, DebugWritesOneLinePerTargetAndASummary) {
    std::ostringstream out;
    // The debug flag and stream are the last parameters, so the targets and both limits have to be
    // written out here.
    detect_tuning(live_freqs(), live_mags_with_shares(3, 1), {432.0, 440.0}, 1.0, 1.0, true, out);
    std::istringstream lines(out.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "[tuning] 432Hz window 430.654-433.346 Hz -> energy=3.000000, pct=3.0000%");
    std::getline(lines, line);
    EXPECT_EQ(line, "[tuning] 440Hz window 438.654-441.346 Hz -> energy=1.000000, pct=1.0000%");
    std::getline(lines, line);
    EXPECT_THAT(line, testing::StartsWith("Tuning detection summary: {targets: {432Hz: {energy: 3, "));
    EXPECT_THAT(line, testing::HasSubstr("detected: 432Hz"));
    EXPECT_FALSE(std::getline(lines, line));
}

TEST(PeakSnr, PeakAgainstTheMedianOfTheWholeSpectrum) {
    const std::vector<double> freqs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const auto [snr, peak] = _compute_peak_snr_db(freqs, {1, 1, 1, 1, 100, 1, 1, 1, 1, 1}, 3.5, 4.5);
    EXPECT_EQ(peak, 100.0);
    ASSERT_TRUE(snr);
    // The background median is 1 and the peak 100. The factor is 10 and not 20, so the ratio is
    // treated as one of powers: 10 * log10(100) = 20 dB.
    EXPECT_NEAR(*snr, 20.0, 1e-9);

    // Even count: the mean of the middle two; NaN is ignored in the peak and
    // non-finite magnitudes in the background.
    const auto [even_snr, even_peak] = _compute_peak_snr_db({0, 1, 2, 3, 4, 5}, {2, 4, 6, kNaN, 100, kInf}, 3, 4);
    EXPECT_EQ(even_peak, 100.0);
    // The finite magnitudes 2, 4, 6 and 100 have the middle pair 4 and 6, so the background is 5
    // and the result about 13 dB.
    EXPECT_NEAR(*even_snr, 10 * std::log10(100.0 / 5.0), 1e-9);

    const auto [no_window_snr, no_window_peak] = _compute_peak_snr_db(freqs, std::vector<double>(10, 1.0), 20, 30);
    EXPECT_EQ(no_window_snr, std::nullopt);
    EXPECT_EQ(no_window_peak, 0.0);

    // The median is zero, so no ratio can be formed, yet the peak is still reported.
    const auto [silent_snr, silent_peak] = _compute_peak_snr_db(freqs, {0, 0, 0, 0, 7, 0, 0, 0, 0, 0}, 3.5, 4.5);
    EXPECT_EQ(silent_snr, std::nullopt);  // more than half the magnitudes are zero
    EXPECT_EQ(silent_peak, 7.0);
}

TEST(TuningVerdict, TiersAndTheirMessages) {
    struct Case {
        double pct432, pct440;
        std::optional<double> snr_db;
        const char* confidence;
        std::string message;
    };
    const std::string low_tail = "Likely in some other tuning unless one candidate grows above the threshold.";
    // The total share, the split between the candidates and the SNR decide together. The stronger
    // candidate needs at least 1% of the total, so 1.0 passes and 0.99 is low however clear the
    // split. A strong share alone is not enough for high: 2.5 against 1.5 stays medium. An SNR of
    // 6.0 dB still allows high and 5.99 does not, while a missing SNR holds nothing back. Equal
    // shares go to 440Hz, unlike in detect_tuning, where the earlier target wins. The split 2.5 /
    // 4.0 is 62.5% and prints as 62%.
    const Case cases[] = {
        {3.0, 0.5, std::nullopt, "high",
         "Confident match: 432Hz " EM_DASH " 3.00% of total energy (86% vs other candidate)."},
        {3.0, 0.5, 6.0, "high", "Confident match: 432Hz " EM_DASH " 3.00% of total energy (86% vs other candidate)."},
        {3.0, 0.5, 5.99, "medium", "Likely 432Hz (3.00% of total energy, 86% relative between candidates)."},
        {0.5, 3.0, 12.0, "high", "Confident match: 440Hz " EM_DASH " 3.00% of total energy (86% vs other candidate)."},
        {2.0, 2.0, std::nullopt, "medium", "Likely 440Hz (2.00% of total energy, 50% relative between candidates)."},
        {1.2, 1.0, std::nullopt, "medium", "Likely 432Hz (1.20% of total energy, 55% relative between candidates)."},
        {2.5, 1.5, std::nullopt, "medium", "Likely 432Hz (2.50% of total energy, 62% relative between candidates)."},
        {0.8, 0.1, std::nullopt, "low",
         "Low confidence on tuning: 89% vs 11% between 432Hz and 440Hz (432Hz: 0.80% of total energy, 440Hz: 0.10% "
         "of total energy). " +
             low_tail},
        {1.0, 1.5, std::nullopt, "medium", "Likely 440Hz (1.50% of total energy, 60% relative between candidates)."},
        {1.0, 0.2, std::nullopt, "high",
         "Confident match: 432Hz " EM_DASH " 1.00% of total energy (83% vs other candidate)."},
        {0.99, 0.2, std::nullopt, "low",
         "Low confidence on tuning: 83% vs 17% between 432Hz and 440Hz (432Hz: 0.99% of total energy, 440Hz: 0.20% "
         "of total energy). " +
             low_tail},
        {0.0, 0.0, std::nullopt, "none", "No measurable energy at 432 Hz or 440 Hz."},
    };
    for (const Case& c : cases) {
        const auto [confidence, message] = classify_tuning(c.pct432, c.pct440, c.snr_db);
        EXPECT_EQ(confidence, c.confidence) << c.message;
        EXPECT_EQ(message, c.message);
    }
}

TEST(TuningVerdict, JudgesTheSpectrumAndLeadsTheFlags) {
    // Most bins are zero, so the background is 0 and the SNR does not hold the verdict back.
    const TuningVerdict high = judge_tuning(live_freqs(), live_mags_with_shares(3.0, 0.5));
    EXPECT_EQ(high.confidence, "high");
    EXPECT_EQ(high.message, "Confident match: 432Hz " EM_DASH " 3.00% of total energy (86% vs other candidate).");
    EXPECT_EQ(high.snr_info.snr_db, std::nullopt);
    EXPECT_EQ(high.snr_info.peak_amp, 3.0);
    EXPECT_EQ(high.snr_info.window, std::make_pair(430.6541748046875, 433.3458251953125));

    // A loud background around a dominant 432 Hz: the SNR keeps it at medium.
    std::vector<double> freqs, mags;
    for (int f = 428; f <= 444; ++f) {
        freqs.push_back(f);
        // Three bins of 30, three of 1 and eleven of 10 add up to 203, so 432 Hz holds 90/203 =
        // 44.33% and 90/93 = 97% between the candidates. The median is 10, which makes the SNR 10
        // * log10(3), about 4.8 dB and below the 6 dB needed for high.
        mags.push_back(f >= 431 && f <= 433 ? 30 : f >= 439 && f <= 441 ? 1 : 10);
    }
    const TuningVerdict medium = judge_tuning(freqs, mags);
    EXPECT_EQ(medium.confidence, "medium");
    EXPECT_EQ(medium.message, "Likely 432Hz (44.33% of total energy, 97% relative between candidates).");
    EXPECT_NEAR(*medium.snr_info.snr_db, 10 * std::log10(3.0), 1e-9);

    const TuningVerdict none = judge_tuning({}, {});
    EXPECT_EQ(none.confidence, "none");
    EXPECT_EQ(none.snr_info.window, std::make_pair(439.0, 441.0));  // a tie goes to 440 Hz
    EXPECT_EQ(none.snr_info.snr_db, std::nullopt);
    EXPECT_EQ(none.snr_info.peak_amp, 0.0);

    BalanceReport report;
    report.flags = {"first balance flag"};
    // The report already holds a flag, which shows that the tuning line is inserted at the front
    // and the existing flags move back.
    apply_tuning_verdict(high, report);
    EXPECT_EQ(report.flags, (std::vector<std::string>{MUSICAL_NOTE " " + high.message, "first balance flag"}));
    EXPECT_EQ(report.tuning_message, high.message);
    EXPECT_EQ(report.tuning_confidence, "high");
    EXPECT_EQ(report.tuning_snr_info->window, high.snr_info.window);
}

}  // namespace
}  // namespace orvelune
