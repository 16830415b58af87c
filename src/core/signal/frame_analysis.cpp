/*
 * Works on magnitude spectra held as plain vectors: takes a baseline off, averages several
 * spectra, and sums magnitudes over a band or a whole frame. The copying subtraction hands its
 * copy to the in-place one, so both share the length check and the floor at zero. No state is kept
 * between calls.
 */
#include "core/signal/frame_analysis.h"

#include <numeric>
#include <stdexcept>

namespace orvelune {

std::vector<double> subtract_baseline(const std::vector<double>& magnitudes,
                                      const std::optional<std::vector<double>>& baseline) {
    std::vector<double> adjusted = magnitudes;
    if (baseline) subtract_baseline_in_place(adjusted, *baseline);
    return adjusted;
}

void subtract_baseline_in_place(std::vector<double>& magnitudes, const std::vector<double>& baseline) {
    // Checked before the first write, so a mismatch throws with the magnitudes still unchanged.
    if (baseline.size() != magnitudes.size()) {
        throw std::invalid_argument("baseline has " + std::to_string(baseline.size()) + " bins, the frame " +
                                    std::to_string(magnitudes.size()));
    }
    for (size_t i = 0; i < magnitudes.size(); ++i) {
        const double difference = magnitudes[i] - baseline[i];
        // A bin of 3 over a baseline of 5 becomes 0, not -2.
        magnitudes[i] = difference < 0 ? 0.0 : difference;
    }
}

std::vector<double> mean_spectrum(const std::vector<std::vector<double>>& spectra) {
    // The length is taken from the first spectrum, so an empty list has to be turned away first.
    if (spectra.empty()) throw std::invalid_argument("no spectra to average");
    std::vector<double> mean(spectra.front().size(), 0.0);
    for (const std::vector<double>& spectrum : spectra) {
        if (spectrum.size() != mean.size()) throw std::invalid_argument("spectra differ in length");
        for (size_t i = 0; i < mean.size(); ++i) mean[i] += spectrum[i];
    }
    for (double& value : mean) value /= static_cast<double>(spectra.size());
    return mean;
}

double band_energy(const std::vector<double>& freqs, const std::vector<double>& magnitudes, double low_hz,
                   double high_hz) {
    double sum = 0.0;
    for (size_t i = 0; i < freqs.size() && i < magnitudes.size(); ++i) {
        // Both edges count, so a bin exactly on an edge shared by two bands adds to both.
        if (freqs[i] >= low_hz && freqs[i] <= high_hz) sum += magnitudes[i];
    }
    return sum;
}

double total_energy(const std::vector<double>& magnitudes) {
    return std::accumulate(magnitudes.begin(), magnitudes.end(), 0.0);
}

}  // namespace orvelune
