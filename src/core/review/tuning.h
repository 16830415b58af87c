#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/review/energy_balance.h"
#include "core/util/diagnostics.h"
#include "core/util/ordered_map.h"

namespace orvelune {

struct TuningTarget {
    double energy = 0.0;        // sum of magnitudes inside the window
    double pct_of_total = 0.0;  // energy as a percentage of total_energy
    std::pair<double, double> window{0.0, 0.0};

    bool operator==(const TuningTarget& o) const {
        return energy == o.energy && pct_of_total == o.pct_of_total && window == o.window;
    }
};

struct TuningInfo {
    OrderedMap<TuningTarget> targets;  // keyed "432Hz", "440Hz", ...
    std::optional<std::string> detected;
    double bin_width = 0.0;
    double used_tolerance = 0.0;
    double min_pct_for_detection = 0.0;
    double total_energy = 0.0;
};

// Share of the spectrum's summed magnitude within +-used_tolerance of each
// target, where used_tolerance is at least half the median bin spacing.
// Throws std::invalid_argument when the two sequences differ in length.
TuningInfo detect_tuning(const std::vector<double>& frequencies, const std::vector<double>& amplitudes,
                         const std::vector<double>& targets = {432.0, 440.0}, double tolerance_hz = 1.0,
                         double min_pct_for_detection = 1.0, bool debug = false, std::ostream& out = diagnostics());

// "432Hz" for 432.0: the target rounded half to even.
std::string tuning_target_name(double target);

inline constexpr double ABS_MIN_PCT = 1.0;
inline constexpr double REL_MIN_PCT = 75.0;
inline constexpr double SNR_DB_MIN = 6.0;

struct TuningVerdict {
    std::string confidence;  // "none", "high", "medium" or "low"
    std::string message;
    SnrInfo snr_info;
};

// Confidence and message from the 432 Hz and 440 Hz shares of total energy and
// the dominant candidate's SNR (absent counts as good enough).
std::pair<std::string, std::string> classify_tuning(double pct432, double pct440, std::optional<double> snr_db);

// Is the spectrum tuned to 432 Hz or to 440 Hz, and how sure is that?
TuningVerdict judge_tuning(const std::vector<double>& freqs, const std::vector<double>& mags);

// Puts "🎵 {message}" before every other flag and records the verdict's fields.
void apply_tuning_verdict(const TuningVerdict& verdict, BalanceReport& report);

}  // namespace orvelune
