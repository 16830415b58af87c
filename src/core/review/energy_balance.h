#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/detection/fft_processor.h"
#include "core/util/diagnostics.h"
#include "core/util/ordered_map.h"

namespace orvelune {

// SNR of the dominant tuning candidate's window.
struct SnrInfo {
    std::optional<double> snr_db;
    double peak_amp = 0.0;
    std::pair<double, double> window{0.0, 0.0};  // low, high in Hz
};

struct BalanceReport {
    OrderedMap<double> chakra_energies;  // percentage of total peak magnitude, first appearance first
    double balance_score = 0.0;          // 0..1, two decimals
    std::vector<std::string> flags;

    // Set by the tuning verdict of a review; absent otherwise.
    std::optional<std::string> tuning_message;
    std::optional<std::string> tuning_confidence;
    std::optional<SnrInfo> tuning_snr_info;
};

// Effect texts by chakra key, in display order.
extern const OrderedMap<std::string> CHAKRA_EFFECTS;

// Share of peak magnitude per chakra (band_chakra()'s name of each peak's label), a score from their spread, and one
// observation line per chakra. With debug on, three summary lines go to `out`
// whenever some chakra energy was found.
BalanceReport analyze_chakra_energy_balance(const std::vector<DetectedPeak>& peaks, bool debug = true,
                                            std::ostream& out = diagnostics());

}  // namespace orvelune
