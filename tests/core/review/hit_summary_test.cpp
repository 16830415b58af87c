/*
 * Checks the texts made from hit counts per band. generate_review ranks the bands by count and
 * returns text, ordered counts and log messages; generate_activation_summary words the same
 * ranking as a marked list. Both look up an effect by the band's label, which chakra_effect_key is
 * tested for on its own. An empty map and a map of zeros are different inputs with different
 * answers.
 */
#include "core/review/hit_summary.h"

#include <gtest/gtest.h>

#include "core/detection/config.h"
#include "test_text.h"

namespace orvelune {
namespace {

// Enters the whole table at zero, so that the tests can raise single bands and still have the
// others present without hits.
FrequencyCounts zero_counts() {
    FrequencyCounts counts;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) counts[band.label] = 0;
    return counts;
}

TEST(ChakraEffectKey, ChakraRowsByTheirChakraAndTheThirdEye) {
    const OrderedMap<std::string> expected = {
        {THIRD_EYE_LABEL, "third_eye"}, {ROOT_LABEL, "root"},     {SACRAL_LABEL, "sacral"}, {HEART_LABEL, "heart"},
        {SOLAR_LABEL, "solar_plexus"},  {THROAT_LABEL, "throat"}, {CROWN_LABEL, "crown"},
    };
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        const std::string* key = expected.find(band.label);
        // Bands missing from the expected map must give an empty key, so a new effect in the
        // table's rows needs an entry above.
        EXPECT_EQ(chakra_effect_key(band.label), key ? *key : "") << band.label;
    }
    EXPECT_EQ(chakra_effect_key("Bright Chakra " EN_DASH " Halo"), "");  // a chakra with no effect text
}

TEST(GenerateReview, RanksBandsWithHitsAndLowerCasesTheirLabels) {
    FrequencyCounts counts = zero_counts();
    counts["Theta"] = 2;
    counts[ROOT_LABEL] = 3;
    counts[HEART_LABEL] = 1;
    // Set after the heart band with the same count, yet expected before it: ties do not follow the
    // order of these assignments.
    counts[THIRD_EYE_LABEL] = 1;
    counts["Sub-Delta (disorienting)"] = 2;

    const HitSummary summary = generate_review(counts);
    // Only what follows the first character is lower-cased: "Sub-Delta" becomes "Sub-delta", and
    // "396 Hz" becomes "396 hz" because its first character is a digit.
    EXPECT_EQ(summary.text, "396 hz " EN_DASH
                            " root chakra (1st) (3 hits): Grounding and physical stability\n"
                            "Theta (2 hits): Unknown Effect\n"
                            "Sub-delta (disorienting) (2 hits): Unknown Effect\n"
                            "136.1 hz - om (c#3) 3rd eye (6th) (1 hits): Insight, clarity, and intuition\n"
                            "432 hz " EN_DASH " heart chakra (4th) (1 hits): Love, healing, and connection");
    // Bands without hits are left out of the text but stay in the counts, which come in the same
    // ranking.
    ASSERT_EQ(summary.counts.size(), 20u);
    std::vector<std::string> first_four;
    for (const auto& [label, count] : summary.counts) {
        if (first_four.size() < 4) first_four.push_back(label);
    }
    EXPECT_EQ(first_four, (std::vector<std::string>{ROOT_LABEL, "Theta", "Sub-Delta (disorienting)", THIRD_EYE_LABEL}));
    EXPECT_TRUE(summary.log_messages.empty());

    // The wording differs from the review's in the marker before each line and in the small e of
    // "Unknown effect".
    EXPECT_EQ(generate_activation_summary(counts), BLUE_DIAMOND
              " 396 hz " EN_DASH " root chakra (1st) (3 hits): Grounding and physical stability\n" BLUE_DIAMOND
              " Theta (2 hits): Unknown effect\n" BLUE_DIAMOND
              " Sub-delta (disorienting) (2 hits): Unknown effect\n" BLUE_DIAMOND
              " 136.1 hz - om (c#3) 3rd eye (6th) (1 hits): Insight, clarity, and intuition\n" BLUE_DIAMOND
              " 432 hz " EN_DASH " heart chakra (4th) (1 hits): Love, healing, and connection");
}

TEST(GenerateReview, NothingCountedYet) {
    // Bands that are present but at zero count as data: the text is empty and nothing is logged.
    const HitSummary zeros = generate_review(zero_counts());
    EXPECT_EQ(zeros.text, "");
    EXPECT_EQ(zeros.counts.size(), 20u);
    EXPECT_TRUE(zeros.log_messages.empty());
    EXPECT_EQ(generate_activation_summary(zero_counts()), "No active chakra hits detected.");

    // With no entries at all the review logs a message, and the activation summary says something
    // else than for zeros.
    const HitSummary none = generate_review({});
    EXPECT_EQ(none.text, "");
    EXPECT_TRUE(none.counts.empty());
    EXPECT_EQ(none.log_messages, std::vector<std::string>{"No chakra data available yet."});
    EXPECT_EQ(generate_activation_summary({}), "No chakra hits recorded yet.");
}

}  // namespace
}  // namespace orvelune
