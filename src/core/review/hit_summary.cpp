/*
 * Ranks band labels by hit count and writes one line per label with hits, adding the effect text
 * of its chakra. Both public summaries share the sorting and the line format; they differ in
 * prefix, fallback wording and what they return when nothing was hit.
 */
#include "core/review/hit_summary.h"

#include <algorithm>

#include "core/review/energy_balance.h"
#include "core/tones/named_band.h"
#include "core/util/text_util.h"

namespace orvelune {

// A key that the effect table lacks comes back empty, so a non-empty result is sure to be found
// there.
std::string chakra_effect_key(const std::string& label) {
    std::string key = band_chakra(label).effect_key;
    return CHAKRA_EFFECTS.find(key) ? key : "";
}

namespace {

std::vector<FrequencyCounts::Entry> by_count_descending(const FrequencyCounts& counts) {
    std::vector<FrequencyCounts::Entry> entries(counts.begin(), counts.end());
    // The sort is stable, so labels with equal counts keep the order of the input map.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return entries;
}

std::string effect_of(const std::string& label, const std::string& unknown) {
    const std::string* effect = CHAKRA_EFFECTS.find(chakra_effect_key(label));
    return effect ? *effect : unknown;
}

std::string hit_line(const std::string& label, int count, const std::string& unknown_effect) {
    return capitalize_first(label) + " (" + std::to_string(count) + " hits): " + effect_of(label, unknown_effect);
}

}  // namespace

HitSummary generate_review(const FrequencyCounts& frequency_counts) {
    HitSummary summary;
    if (frequency_counts.empty()) {
        summary.log_messages.push_back("No chakra data available yet.");
        return summary;
    }
    std::vector<std::string> lines;
    for (const auto& [label, count] : by_count_descending(frequency_counts)) {
        // Labels with zero hits still enter the counts; only their text line is left out.
        summary.counts[label] = count;
        if (count > 0) lines.push_back(hit_line(label, count, "Unknown Effect"));
    }
    summary.text = join(lines, "\n");
    return summary;
}

std::string generate_activation_summary(const FrequencyCounts& frequency_counts) {
    if (frequency_counts.empty()) return "No chakra hits recorded yet.";
    std::vector<std::string> lines;
    for (const auto& [label, count] : by_count_descending(frequency_counts)) {
        if (count > 0) lines.push_back("\U0001F539 " + hit_line(label, count, "Unknown effect"));
    }
    // Counts can be present yet all zero, which gets a different sentence than an empty map.
    return lines.empty() ? "No active chakra hits detected." : join(lines, "\n");
}

}  // namespace orvelune
