#pragma once

#include <optional>
#include <vector>

namespace orvelune {

// Magnitudes minus the baseline bin by bin, negative results set to 0; the
// magnitudes unchanged when there is no baseline.
std::vector<double> subtract_baseline(const std::vector<double>& magnitudes,
                                      const std::optional<std::vector<double>>& baseline);
// The same, in place. Throws std::invalid_argument when the lengths differ.
void subtract_baseline_in_place(std::vector<double>& magnitudes, const std::vector<double>& baseline);

// Bin-wise arithmetic mean of equally long spectra. Throws std::invalid_argument
// for an empty list or spectra of different lengths.
std::vector<double> mean_spectrum(const std::vector<std::vector<double>>& spectra);

// Sum of the magnitudes whose bin frequency lies in [low_hz, high_hz].
double band_energy(const std::vector<double>& freqs, const std::vector<double>& magnitudes, double low_hz,
                   double high_hz);

double total_energy(const std::vector<double>& magnitudes);

}  // namespace orvelune
