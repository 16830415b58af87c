#pragma once

// Local helpers of the review's operations, apart from their interfaces: the
// review and the tuning verdict use them, and their tests read them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvelune {

// The frequency a text names ("136.1 Hz - OM" -> 136.1), or +infinity.
double _extract_freq_from_label(const std::string& text);

// (snr_db, peak): the window's largest magnitude against the median magnitude
// of the whole spectrum, in dB; snr_db is absent for an empty window or a zero
// background.
std::pair<std::optional<double>, double> _compute_peak_snr_db(const std::vector<double>& freqs,
                                                              const std::vector<double>& mags, double low, double high);

}  // namespace orvelune
