#pragma once

#include <string>
#include <vector>

#include "core/util/ordered_map.h"

namespace orvelune {

// Hit counts by band label, in band-table order.
using FrequencyCounts = OrderedMap<int>;

// The CHAKRA_EFFECTS key of a band label: the six chakra rows by their chakra
// (the solar-plexus row as "solar_plexus"), the third-eye row as "third_eye";
// empty for every other label.
std::string chakra_effect_key(const std::string& label);

struct HitSummary {
    std::string text;                       // one line per band with hits, most hits first
    FrequencyCounts counts;                 // every band, most hits first
    std::vector<std::string> log_messages;  // what composing it has to tell the activity log
};

// "{Label} ({count} hits): {effect}" per band with hits, by count descending
// (ties in table order), joined by newlines.
HitSummary generate_review(const FrequencyCounts& frequency_counts);

// The same ranking as "🔹 {Label} ({count} hits): {effect}" lines, or a
// sentence when nothing was counted.
std::string generate_activation_summary(const FrequencyCounts& frequency_counts);

}  // namespace orvelune
