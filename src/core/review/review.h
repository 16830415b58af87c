#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/fft_processor.h"
#include "core/review/energy_balance.h"
#include "core/review/hit_summary.h"
#include "core/util/diagnostics.h"

namespace orvelune {

// One sentence per key with a share above zero, largest share first, after
// "Overall, ".
std::string build_paragraph_summary(const OrderedMap<double>& chakra_energies);

// What the last live frame left behind.
struct ReviewInputs {
    FrequencyCounts frequency_counts;
    std::optional<std::vector<DetectedPeak>> latest_peaks;
    std::optional<std::vector<double>> latest_fft_freqs;
    std::optional<std::vector<double>> latest_fft_mags;
};

struct Review {
    std::vector<std::string> log_messages;  // for the activity log, in order, each without its line end
    BalanceReport report;
    std::vector<std::string> balance_lines;
    std::string display_text;  // balance_lines joined by blank lines
    std::string review_text;   // the narrative block alone, for the AI hand-off
};

// The hit summary's messages for the activity log, the first of a review's
// log messages.
std::vector<std::string> review_hit_messages(const FrequencyCounts& frequency_counts);

// The "Chakra Activation Review" of the given state. The balance analysis
// writes its debug lines to `out`. Throws std::invalid_argument when the
// latest frequencies and magnitudes differ in length.
Review compose_review(const ReviewInputs& inputs, std::ostream& out = diagnostics());

}  // namespace orvelune
