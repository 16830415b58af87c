/*
 * Feeds lists of peaks to analyze_chakra_energy_balance and compares the share of each chakra, the
 * score, the flags and the debug text. Peaks of one chakra are added up and expressed as
 * percentages of the chakra total; score and flags follow from those percentages. The table test
 * runs with debugging off and expects a silent stream, and the other test switches it on and reads
 * the lines.
 */
#include "core/review/energy_balance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "core/detection/config.h"
#include "test_text.h"

namespace orvelune {
namespace {

// Frequency and colour are the same for all peaks, so differences between cases come from label
// and magnitude alone.
DetectedPeak peak(const char* label, double mag) {
    return {500.0, mag, label, "red"};
}

struct BalanceCase {
    const char* name;
    std::vector<DetectedPeak> peaks;
    // Percentages, rounded to two decimals: three equal peaks give 33.33 each. Chakra peaks of
    // magnitude 0 keep their entries at 0, while peaks outside the chakras get no entry.
    OrderedMap<double> energies;
    // The expected scores fit 1 minus the population standard deviation of the shares over 40,
    // rounded to two decimals and not below 0. For 70:30 the deviation is 20, which gives 0.5; for
    // 50:30:20 it is about 12.47, which gives 0.69; for 95:5 it is 45, which is held at 0.
    double score;
    // The cases mark both edges: a share of exactly 40 is already dominating and one of exactly 10
    // is still well-balanced, while 5 is unusually low.
    std::vector<std::string> flags;
};

TEST(EnergyBalance, SharesScoreAndFlags) {
    // Expected last, after the flags of the single chakras, at a score of 0 with energy present; a
    // score of 0.5 does not bring it.
    const std::string imbalance =
        RED_TRIANGLE " Energy distribution is imbalanced. Consider grounding or focusing techniques.";
    const BalanceCase cases[] = {
        {"no peaks", {}, {}, 0.0, {RED_CIRCLE " No peaks detected."}},
        {"no chakra band",
         {peak("777 Hz - Positive Energy Flow", 300000)},
         {},
         0.0,
         {RED_CIRCLE " No chakra energy detected."}},
        {"chakra peaks without magnitude",
         {peak(HEART_LABEL, 0), peak(ROOT_LABEL, 0)},
         {{"heart", 0}, {"root", 0}},
         0.0,
         {RED_CIRCLE " No chakra energy detected."}},
        {"single chakra",
         {peak(HEART_LABEL, 300000)},
         {{"heart", 100}},
         1.0,
         {YELLOW_SQUARE " Heart is dominating (100.0%)."}},
        {"4:3:3 in first-appearance order",
         {peak(ROOT_LABEL, 400000), peak(HEART_LABEL, 300000), peak(HEART_LABEL, 300000)},
         {{"root", 40}, {"heart", 60}},
         0.75,
         {YELLOW_SQUARE " Root is dominating (40.0%).", YELLOW_SQUARE " Heart is dominating (60.0%)."}},
        {"70:30 scores exactly 0.5",
         {peak(HEART_LABEL, 700), peak(ROOT_LABEL, 300)},
         {{"heart", 70}, {"root", 30}},
         0.5,
         {YELLOW_SQUARE " Heart is dominating (70.0%).", CHECK_MARK " Root is well-balanced (30.0%)"}},
        {"90:10",
         {peak(HEART_LABEL, 900), peak(ROOT_LABEL, 100)},
         {{"heart", 90}, {"root", 10}},
         0.0,
         {YELLOW_SQUARE " Heart is dominating (90.0%).", CHECK_MARK " Root is well-balanced (10.0%)", imbalance}},
        {"95:5",
         {peak(HEART_LABEL, 950), peak(ROOT_LABEL, 50)},
         {{"heart", 95}, {"root", 5}},
         0.0,
         {YELLOW_SQUARE " Heart is dominating (95.0%).", ORANGE_SQUARE " Root is unusually low (5.0%).", imbalance}},
        {"50:30:20",
         {peak(HEART_LABEL, 500), peak(ROOT_LABEL, 300), peak(CROWN_LABEL, 200)},
         {{"heart", 50}, {"root", 30}, {"crown", 20}},
         0.69,
         {YELLOW_SQUARE " Heart is dominating (50.0%).", CHECK_MARK " Root is well-balanced (30.0%)",
          CHECK_MARK " Crown is well-balanced (20.0%)"}},
        {"three equal",
         {peak(SACRAL_LABEL, 1), peak(THROAT_LABEL, 1), peak(SOLAR_LABEL, 1)},
         {{"sacral", 33.33}, {"throat", 33.33}, {"solar", 33.33}},
         1.0,
         {CHECK_MARK " Sacral is well-balanced (33.3%)", CHECK_MARK " Throat is well-balanced (33.3%)",
          CHECK_MARK " Solar is well-balanced (33.3%)"}},
        {"non-chakra peaks are left out",
         {peak(THIRD_EYE_LABEL, 900), peak(HEART_LABEL, 100)},
         {{"heart", 100}},
         1.0,
         {YELLOW_SQUARE " Heart is dominating (100.0%)."}},
    };
    for (const BalanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        const BalanceReport report = analyze_chakra_energy_balance(c.peaks, false, out);
        EXPECT_EQ(report.chakra_energies, c.energies);
        // Exact equality works because the score is expected already rounded, as the double
        // nearest to the written decimal.
        EXPECT_EQ(report.balance_score, c.score);
        EXPECT_EQ(report.flags, c.flags);
        EXPECT_FALSE(report.tuning_message);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(EnergyBalance, DebugLinesOnlyWhenChakraEnergyWasFound) {
    std::ostringstream out;
    // The same 4:3:3 as in the table at a far smaller scale, so the result must depend on
    // proportions and not on magnitudes.
    analyze_chakra_energy_balance({peak(ROOT_LABEL, 4), peak(HEART_LABEL, 3), peak(HEART_LABEL, 3)}, true, out);
    EXPECT_EQ(out.str(),
              "Chakra %: {root: 40, heart: 60}\n"
              "Balance score: 0.75\n"
              "Flags: [\"" YELLOW_SQUARE " Root is dominating (40.0%).\", \"" YELLOW_SQUARE
              " Heart is dominating (60.0%).\"]\n");

    std::ostringstream quiet;
    // Both calls write to one stream, so a line from either the empty list or the peak without a
    // chakra fails the check below.
    analyze_chakra_energy_balance({}, true, quiet);
    analyze_chakra_energy_balance({peak("Theta", 300000)}, true, quiet);
    EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace orvelune
