/*
 * Composes the review text from hit counts, cached peaks and the latest spectrum. The shares come
 * from the peaks when there are some and otherwise from the hit counts; the tuning verdict is then
 * added to the same report, and the narrative, activation lines, score and observations are read
 * from it. The report must therefore be complete before the text is built. Share maps are keyed by
 * chakra name on the peak path and by band label on the hit-count path, and the helpers accept
 * both.
 */
#include "core/review/review.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <regex>

#include "core/review/review_helpers.h"
#include "core/review/tuning.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

// Starts in lower case because it follows "Overall, ". The level is chosen before the share is
// shortened, so 19.96 prints as "20.0%" but is still moderate. A zero share gives an empty string,
// which the caller drops.
std::string paragraph_sentence(const std::string& key, double pct) {
    const std::string shown = format_fixed(pct, 1);
    if (pct >= 20) return "your " + key + " is strongly activated at about " + shown + "%.";
    if (pct >= 10) return "your " + key + " shows a moderate presence around " + shown + "%.";
    if (pct > 0) return "there is a subtle trace of " + key + " activity (" + shown + "%).";
    return "";
}

std::string activation_line(const std::string& key, double pct) {
    const std::string shown = format_fixed(pct, 1);
    if (pct >= 20) return "\u2705 " + key + " is highly activated (" + shown + "%).";
    if (pct >= 10) return "\u2139\uFE0F " + key + " shows moderate engagement (" + shown + "%).";
    if (pct > 0) return "\u2601\uFE0F " + key + " shows subtle activation (" + shown + "%).";
    return "\u26AB " + key + " was not detected.";
}

}  // namespace

std::string build_paragraph_summary(const OrderedMap<double>& chakra_energies) {
    if (chakra_energies.empty()) return "No significant chakra activity was detected during this session.";
    std::vector<OrderedMap<double>::Entry> by_share(chakra_energies.begin(), chakra_energies.end());
    // The stable sort keeps equal shares in the order of the map.
    std::stable_sort(by_share.begin(), by_share.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> sentences;
    for (const auto& [key, pct] : by_share) {
        std::string sentence = paragraph_sentence(key, pct);
        if (!sentence.empty()) sentences.push_back(std::move(sentence));
    }
    return "Overall, " + join(sentences, " ");
}

// A number directly followed by Hz wins over a bare number earlier in the text; only without one
// is the first standalone number taken. The digits in "3rd" don't count as standalone, since a
// letter follows them directly.
double _extract_freq_from_label(const std::string& text) {
    static const std::regex with_hz(R"((\d+(?:\.\d+)?)\s*hz)", std::regex::icase);
    static const std::regex whole_number(R"(\b(\d+(?:\.\d+)?)\b)");
    std::smatch match;
    const double not_found = std::numeric_limits<double>::infinity();
    if (!std::regex_search(text, match, with_hz) && !std::regex_search(text, match, whole_number)) return not_found;
    const std::string digits = match.str(1);
    double value = 0.0;
    // from_chars reads a decimal point whatever the locale, as the pattern expects.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return result.ec == std::errc() ? value : not_found;  // an overlong digit run is out of range
}

namespace {

// Stands in for the peak analysis by using hits as the measure: counts of 3 and 1 become shares of
// 75 and 25. No spread is computed here, so balance_score keeps its default of 0.
BalanceReport balance_from_hit_counts(const FrequencyCounts& counts) {
    BalanceReport report;
    long long total = 0;
    // Negative counts add nothing, and the wide total keeps the sum of many int counts from
    // overflowing.
    for (const auto& entry : counts) total += std::max(entry.second, 0);
    if (total == 0) {
        report.flags = {"\u26A0\uFE0F No peaks available for review."};
        return report;
    }
    for (const auto& [label, count] : counts) {
        if (count > 0) report.chakra_energies[label] = round_to_decimals(double(count) / double(total) * 100, 2);
    }
    report.flags = {"\u2139\uFE0F Using hit-count fallback (no peaks cached this frame)."};
    return report;
}

// Adds the detection count only where the share's key is also a label in counts, then orders the
// lines by the frequency named in the key.
std::vector<std::string> activation_lines(const OrderedMap<double>& chakra_energies, const FrequencyCounts& counts) {
    struct Line {
        double sort_value;
        std::string text;
    };
    std::vector<Line> lines;
    for (const auto& [key, pct] : chakra_energies) {
        std::string text = activation_line(key, pct);
        const int* count = counts.find(key);
        if (count && *count > 0) text += " (" + std::to_string(*count) + " detections)";
        // A key without a number sorts at infinity, after the numbered ones, and the stable sort
        // keeps such keys in their incoming order.
        lines.push_back({_extract_freq_from_label(key), std::move(text)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.sort_value < b.sort_value; });
    std::vector<std::string> texts;
    for (Line& line : lines) texts.push_back(std::move(line.text));
    return texts;
}

}  // namespace

// An empty table gives two messages, the one from generate_review and the "no hits" line below; a
// table of zero counts gives only the latter.
std::vector<std::string> review_hit_messages(const FrequencyCounts& frequency_counts) {
    HitSummary summary = generate_review(frequency_counts);
    std::vector<std::string> messages = std::move(summary.log_messages);
    if (!summary.text.empty()) {
        messages.push_back("\n\U0001F4DD Review Generated:");
        messages.push_back(summary.text);
    } else {
        messages.push_back("No chakra hits detected yet.");
    }
    return messages;
}

Review compose_review(const ReviewInputs& inputs, std::ostream& out) {
    Review review;
    review.log_messages = review_hit_messages(inputs.frequency_counts);

    // A present but empty peak list is treated like an absent one, so the hit counts are used
    // rather than the "no peaks" report.
    const bool have_peaks = inputs.latest_peaks && !inputs.latest_peaks->empty();
    review.report = have_peaks ? analyze_chakra_energy_balance(*inputs.latest_peaks, true, out)
                               : balance_from_hit_counts(inputs.frequency_counts);

    // Must run before the observations are listed, as the verdict is put at the front of the
    // report's flags. It needs both arrays; with either absent the tuning fields stay unset.
    if (inputs.latest_fft_freqs && inputs.latest_fft_mags) {
        apply_tuning_verdict(judge_tuning(*inputs.latest_fft_freqs, *inputs.latest_fft_mags), review.report);
    }

    review.review_text =
        "\U0001F4DD Narrative Summary:\n" + build_paragraph_summary(review.report.chakra_energies) + "\n";
    review.balance_lines.push_back(review.review_text);

    const std::vector<std::string> activations =
        activation_lines(review.report.chakra_energies, inputs.frequency_counts);
    if (!activations.empty()) {
        review.balance_lines.push_back("\U0001F4E1 Chakra & Frequency Activations (by Hz):");
        review.balance_lines.insert(review.balance_lines.end(), activations.begin(), activations.end());
    }

    // The 0 to 1 score is shown out of ten, so 0.25 reads "2.5/10".
    review.balance_lines.push_back(
        "\n\U0001F9ED Overall Energy Balance Score: " + format_fixed(review.report.balance_score * 10, 1) + "/10");
    if (!review.report.flags.empty()) {
        review.balance_lines.push_back("\n\u26A0\uFE0F Observations:");
        review.balance_lines.insert(review.balance_lines.end(), review.report.flags.begin(), review.report.flags.end());
    }
    review.display_text = join(review.balance_lines, "\n\n");
    return review;
}

}  // namespace orvelune
