/*
 * Checks the composed review from its inputs to the finished text. Shares come from the latest
 * peaks when there are some, and otherwise from the accumulated hit counts; they feed a narrative
 * sorted by share and activation lines sorted by the frequency found in each label. A spectrum,
 * when present, adds a tuning verdict at the head of the observations. The hit summary goes to the
 * log messages whichever source supplied the shares, and debug output appears when the balance
 * analysis runs on peaks.
 */
#include "core/review/review.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core/detection/config.h"
#include "core/review/review_helpers.h"
#include "test_text.h"

namespace orvelune {
namespace {

// Stands for a label without a frequency. As a sort key it puts such labels after those that name
// one.
constexpr double kInf = std::numeric_limits<double>::infinity();

FrequencyCounts zero_counts() {
    FrequencyCounts counts;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) counts[band.label] = 0;
    return counts;
}

// A live spectrum with 2 % of its energy in each of the 432 Hz and 440 Hz windows.
void set_even_tuning_spectrum(ReviewInputs& inputs) {
    std::vector<double> freqs(8192), mags(8192, 0.0);
    for (size_t k = 0; k < freqs.size(); ++k) freqs[k] = double(k) * 2.691650390625;
    // Bin 160 lies at 430.66 Hz and bin 163 at 438.74 Hz, the one bin inside each tuning window at
    // this spacing. With 96 in bin 0 the total is 100, so each value of 2.0 is exactly 2%.
    mags[160] = mags[163] = 2.0;
    mags[0] = 96.0;
    inputs.latest_fft_freqs = freqs;
    inputs.latest_fft_mags = mags;
}

ReviewInputs hit_count_inputs() {
    ReviewInputs inputs;
    inputs.frequency_counts = zero_counts();
    inputs.frequency_counts[ROOT_LABEL] = 3;
    inputs.frequency_counts["Theta"] = 2;
    inputs.frequency_counts[HEART_LABEL] = 1;
    // A frame was analysed but held no peaks. That empty list is what sends the review to the hit
    // counts.
    inputs.latest_peaks = std::vector<DetectedPeak>{};
    set_even_tuning_spectrum(inputs);
    return inputs;
}

TEST(ExtractFreqFromLabel, NumberBeforeHzThenAnyWholeNumber) {
    // A number followed by Hz wins over other digits, in either case of the unit, so the third eye
    // label gives 136.1 and not a digit from later in the text. Without Hz the first free-standing
    // whole number counts: 7 in "band 7 of 9", but nothing in "a7b", where letters enclose the
    // digit.
    const std::pair<const char*, double> cases[] = {
        {THIRD_EYE_LABEL, 136.1},
        {"1111 Hz - Spiritual Awakening", 1111},
        {ROOT_LABEL, 396},
        {"666 Hz (symbolic)", 666},
        {"tone at 440HZ", 440},
        {"12.5 hz", 12.5},
        {"band 7 of 9", 7},
        {"a7b", kInf},
        {"Theta", kInf},
        {"Sub-Delta (disorienting)", kInf},
        {"Fear/Infrasound", kInf},
        {"heart", kInf},
        {"", kInf},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(_extract_freq_from_label(text), expected) << text;
}

TEST(ParagraphSummary, SentencesByShareLargestFirst) {
    EXPECT_EQ(build_paragraph_summary({}), "No significant chakra activity was detected during this session.");
    EXPECT_EQ(build_paragraph_summary({{"root", 0.0}}), "Overall, ");
    // Tiers are chosen from the unrounded share while the text shows one decimal. So 19.96 is
    // moderate although it prints as 20.0%, and 9.99 is a subtle trace although it prints as
    // 10.0%. The limits 20 and 10 belong to the higher tier, zero shares get no sentence, and the
    // equal shares b and f keep their map order.
    EXPECT_EQ(build_paragraph_summary({{"a", 9.99}, {"b", 20}, {"c", 10}, {"d", 0}, {"e", 19.96}, {"f", 20}}),
              "Overall, your b is strongly activated at about 20.0%. your f is strongly activated at about 20.0%. "
              "your e shows a moderate presence around 20.0%. your c shows a moderate presence around 10.0%. "
              "there is a subtle trace of a activity (10.0%).");
}

TEST(ComposeReview, BeforeAnyFrame) {
    ReviewInputs inputs;
    inputs.frequency_counts = zero_counts();
    std::ostringstream debug;
    // Neither peaks nor a spectrum are set, so the activation section is missing, the score is
    // zero and the tuning fields stay unset.
    const Review review = compose_review(inputs, debug);

    EXPECT_EQ(review.log_messages, std::vector<std::string>{"No chakra hits detected yet."});
    EXPECT_EQ(review.display_text, MEMO
              " Narrative Summary:\n"
              "No significant chakra activity was detected during this session.\n"
              "\n\n\n" COMPASS
              " Overall Energy Balance Score: 0.0/10\n"
              "\n\n" WARNING_SIGN
              " Observations:\n"
              "\n" WARNING_SIGN " No peaks available for review.");
    EXPECT_EQ(review.review_text,
              MEMO " Narrative Summary:\nNo significant chakra activity was detected during this session.\n");
    EXPECT_FALSE(review.report.tuning_message);
    EXPECT_FALSE(review.report.tuning_confidence);
    EXPECT_FALSE(review.report.tuning_snr_info);
    EXPECT_EQ(debug.str(), "");

    // With the map itself empty, the hit summary's own message comes first and the general one
    // follows it.
    inputs.frequency_counts = {};
    EXPECT_EQ(compose_review(inputs, debug).log_messages,
              (std::vector<std::string>{"No chakra data available yet.", "No chakra hits detected yet."}));
}

TEST(ComposeReview, HitCountFallbackWithTuning) {
    std::ostringstream debug;
    const Review review = compose_review(hit_count_inputs(), debug);

    const std::string narrative =
        "Overall, your " ROOT_LABEL
        " is strongly activated at about 50.0%. your Theta is "
        "strongly activated at about 33.3%. your " HEART_LABEL " shows a moderate presence around 16.7%.";
    // The counts 3, 2 and 1 make 50%, 33.3% and 16.7%. The narrative goes by share, but these
    // lines go by frequency: 396 Hz, 432 Hz, then Theta, which names none. The score is 0.0
    // because the fallback computes no balance. The blank lines match balance lines joined by two
    // newlines, with extra ones carried by the narrative, score and observation entries.
    const std::string expected_lines[] = {
        MEMO " Narrative Summary:",
        narrative,
        "",
        "",
        SATELLITE_ANTENNA " Chakra & Frequency Activations (by Hz):",
        "",
        CHECK_MARK " " ROOT_LABEL " is highly activated (50.0%). (3 detections)",
        "",
        INFO_SIGN " " HEART_LABEL " shows moderate engagement (16.7%). (1 detections)",
        "",
        CHECK_MARK " Theta is highly activated (33.3%). (2 detections)",
        "",
        "",
        COMPASS " Overall Energy Balance Score: 0.0/10",
        "",
        "",
        WARNING_SIGN " Observations:",
        "",
        MUSICAL_NOTE " Likely 440Hz (2.00% of total energy, 50% relative between candidates).",
        "",
        INFO_SIGN " Using hit-count fallback (no peaks cached this frame).",
    };
    std::string expected_text;
    for (const std::string& line : expected_lines) expected_text += line + "\n";
    // The loop ends every line with a newline, but the display text has none after its last line.
    expected_text.pop_back();
    EXPECT_EQ(review.display_text, expected_text);
    EXPECT_EQ(review.review_text, MEMO " Narrative Summary:\n" + narrative + "\n");

    EXPECT_EQ(
        review.log_messages,
        (std::vector<std::string>{"\n" MEMO " Review Generated:",
                                  "396 hz " EN_DASH " root chakra (1st) (3 hits): Grounding and physical stability\n"
                                  "Theta (2 hits): Unknown Effect\n"
                                  "432 hz " EN_DASH " heart chakra (4th) (1 hits): Love, healing, and connection"}));
    EXPECT_EQ(review.report.chakra_energies,
              (OrderedMap<double>{{"Theta", 33.33}, {ROOT_LABEL, 50.0}, {HEART_LABEL, 16.67}}));
    EXPECT_EQ(review.report.tuning_confidence, "medium");
    EXPECT_EQ(debug.str(), "");  // no balance analysis ran
}

TEST(ComposeReview, LatestPeaksTakePrecedenceOverHitCounts) {
    ReviewInputs inputs = hit_count_inputs();
    inputs.latest_peaks = std::vector<DetectedPeak>{{396.4, 400000, ROOT_LABEL, "red"},
                                                    {430.7, 300000, HEART_LABEL, "green"},
                                                    {433.4, 300000, HEART_LABEL, "green"}};
    std::ostringstream debug;
    const Review review = compose_review(inputs, debug);

    const std::string narrative =
        "Overall, your heart is strongly activated at about 60.0%. your root is strongly activated at about 40.0%.";
    EXPECT_EQ(review.review_text, MEMO " Narrative Summary:\n" + narrative + "\n");
    // From peaks, the keys are short chakra names instead of band labels. They hold no frequency,
    // so root and heart tie in the sort and stay in order of first appearance. They also match no
    // key in the hit counts, so no detection count is appended. The balance score of 0.75 is shown
    // as 7.5 out of 10, and the tuning flag precedes the balance flags.
    EXPECT_EQ(review.balance_lines,
              (std::vector<std::string>{
                  MEMO " Narrative Summary:\n" + narrative + "\n",
                  SATELLITE_ANTENNA " Chakra & Frequency Activations (by Hz):",
                  CHECK_MARK " root is highly activated (40.0%).",
                  CHECK_MARK " heart is highly activated (60.0%).",
                  "\n" COMPASS " Overall Energy Balance Score: 7.5/10",
                  "\n" WARNING_SIGN " Observations:",
                  MUSICAL_NOTE " Likely 440Hz (2.00% of total energy, 50% relative between candidates).",
                  YELLOW_SQUARE " Root is dominating (40.0%).",
                  YELLOW_SQUARE " Heart is dominating (60.0%).",
              }));
    EXPECT_THAT(debug.str(), testing::StartsWith("Chakra %: {root: 40, heart: 60}\n"));
    EXPECT_EQ(review.log_messages.size(), 2u);  // the hit summary is logged all the same
}

TEST(ComposeReview, ShareThatRoundsToZeroIsNotDetectedButKeepsItsCount) {
    ReviewInputs inputs;
    inputs.frequency_counts = zero_counts();
    inputs.frequency_counts[HEART_LABEL] = 1;
    // One hit among 20002 is 0.0049995%, just under the half step that would round up to 0.01, so
    // the heart's share becomes 0.00. Theta's 99.995% prints as 100.0%.
    inputs.frequency_counts["Theta"] = 20001;
    const Review review = compose_review(inputs);

    EXPECT_EQ(review.review_text,
              MEMO " Narrative Summary:\nOverall, your Theta is strongly activated at about 100.0%.\n");
    EXPECT_THAT(review.balance_lines,
                testing::Contains(BLACK_CIRCLE " " HEART_LABEL " was not detected. (1 detections)"));
}

TEST(ComposeReview, TiesKeepMapOrderInActivationLinesAndNarrative) {
    ReviewInputs inputs;
    std::vector<std::string> expected_order[2];
    std::vector<std::string> sentences;
    // An unstable sort may keep a short list in order by luck, which is less likely with 24
    // entries. Eight labels say 100 Hz and sixteen say 200 Hz, interleaved, and each share is
    // 1/24, or 4.2%. The activation lines must therefore group by frequency, while the narrative
    // keeps plain map order.
    for (int i = 0; i < 24; ++i) {
        const bool low = i % 3 == 0;
        const std::string label = std::string("tone ") + (low ? "100" : "200") + " Hz #" + std::to_string(i);
        inputs.frequency_counts[label] = 1;
        sentences.push_back("there is a subtle trace of " + label + " activity (4.2%).");
        expected_order[low ? 0 : 1].push_back(CLOUD " " + label + " shows subtle activation (4.2%). (1 detections)");
    }
    const Review review = compose_review(inputs);
    std::vector<std::string> expected = {SATELLITE_ANTENNA " Chakra & Frequency Activations (by Hz):"};
    for (const auto& group : expected_order) expected.insert(expected.end(), group.begin(), group.end());
    // Entry 0 is the narrative block; the next 25 are the section heading and the 24 activation
    // lines.
    const std::vector<std::string> activation_part(review.balance_lines.begin() + 1, review.balance_lines.begin() + 26);
    EXPECT_EQ(activation_part, expected);

    std::string narrative = "Overall,";
    for (const std::string& sentence : sentences) narrative += " " + sentence;
    EXPECT_EQ(review.review_text, MEMO " Narrative Summary:\n" + narrative + "\n");
}

TEST(ComposeReview, DetectionCountsOnlyForKeysCountedAboveZero) {
    ReviewInputs inputs;
    // These keys are the short names that the peak path uses, so the lookup can succeed. The
    // heart's zero count must leave its line without a detection suffix.
    inputs.frequency_counts = {{"heart", 0}, {"root", 2}};
    inputs.latest_peaks =
        std::vector<DetectedPeak>{{396.4, 300000, ROOT_LABEL, "red"}, {430.7, 300000, HEART_LABEL, "green"}};
    std::ostringstream debug;
    const Review review = compose_review(inputs, debug);
    EXPECT_EQ(review.balance_lines[2], CHECK_MARK " root is highly activated (50.0%). (2 detections)");
    EXPECT_EQ(review.balance_lines[3], CHECK_MARK " heart is highly activated (50.0%).");
}

TEST(ComposeReview, SpectrumOfTwoLengthsIsAnError) {
    ReviewInputs inputs = hit_count_inputs();
    // Leaves 8191 magnitudes for 8192 frequencies. The error has to reach the caller instead of
    // costing the review its tuning line.
    inputs.latest_fft_mags->pop_back();
    EXPECT_THROW(compose_review(inputs), std::invalid_argument);
}

}  // namespace
}  // namespace orvelune
