/*
 * Turns samples into a clipped one-sided spectrum, and a spectrum into labelled band peaks. Both
 * compute_fft overloads share one template and one cached plan, which a mutex guards. detect_peaks
 * does not touch that plan: it drops unusable bins, takes the strong ones from the strongest down
 * while skipping neighbours of accepted peaks, and gives a result only if enough of the counted
 * ones match a band.
 */
#include "fft_processor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "alert_system.h"
#include "number_format.h"
#include "real_fft.h"
#include "text_util.h"

namespace orvelune {

namespace {

std::mutex fft_mutex;  // the cached plan and its buffers serve one caller at a time
// Holds the plan of the last length only, so callers that alternate between two lengths rebuild it
// at each change.
std::unique_ptr<RealFft> cached_fft;

template <typename Sample>
Spectrum transform(const std::vector<Sample>& samples, double sample_rate) {
    const size_t n = samples.size();
    if (n == 0) throw std::invalid_argument("cannot compute the spectrum of an empty audio buffer");

    // Leaves out the Nyquist bin of an even length: 8 samples keep bins 0 to 3, and 5 samples keep
    // bins 0 and 1. A single sample keeps none and returns before the lock.
    const size_t kept = n / 2;
    // At 8192 samples per second, 4096 samples give 1 / 0.5 = 2 Hz. sample_rate / n could differ
    // from this form in the last bit.
    const double bin_width = 1.0 / (static_cast<double>(n) * (1.0 / sample_rate));
    Spectrum spectrum;
    spectrum.freqs.resize(kept);
    spectrum.magnitude.resize(kept);
    for (size_t k = 0; k < kept; ++k) spectrum.freqs[k] = static_cast<double>(k) * bin_width;
    if (kept == 0) return spectrum;

    // Held until the return, because the input and the bins lie in the cached plan's buffers,
    // which the next caller overwrites.
    std::lock_guard<std::mutex> lock(fft_mutex);
    if (!cached_fft || cached_fft->size() != n) {
        // Frees the old plan before the new one is made, so the two never take memory together. If
        // making the new one throws, the cache is empty and the next call starts afresh.
        cached_fft.reset();
        cached_fft = std::make_unique<RealFft>(n);
    }
    std::copy(samples.begin(), samples.end(), cached_fft->input());
    const fftw_complex* bins = cached_fft->execute();
    for (size_t k = 0; k < kept; ++k) {
        const double magnitude = std::sqrt(bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1]);
        spectrum.magnitude[k] = std::min(magnitude, MAGNITUDE_CLIP);
    }
    return spectrum;
}

}  // namespace

Spectrum compute_fft(const std::vector<double>& audio_buffer, double sample_rate) {
    return transform(audio_buffer, sample_rate);
}

Spectrum compute_fft(const std::vector<int16_t>& audio_buffer, double sample_rate) {
    return transform(audio_buffer, sample_rate);
}

namespace {

std::string render_first_values(const std::vector<double>& values) {
    std::vector<std::string> shown;
    for (size_t i = 0; i < std::min<size_t>(values.size(), 10); ++i) shown.push_back(format_plain(values[i]));
    return "[" + join(shown, ", ") + "]";
}

std::string render_peaks(const std::vector<DetectedPeak>& peaks) {
    std::vector<std::string> shown;
    for (const DetectedPeak& peak : peaks) {
        shown.push_back("(" + format_plain(peak.freq) + ", " + format_plain(peak.mag) + ", \"" + peak.label + "\", \"" +
                        peak.color + "\")");
    }
    return "[" + join(shown, ", ") + "]";
}

std::string percent(double fraction) {
    return format_fixed(fraction * 100, 1) + "%";
}

void write_input_diagnostics(const std::vector<double>& freqs, const std::vector<double>& magnitude,
                             std::ostream& out) {
    const auto has_nan = [](const std::vector<double>& values) {
        return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    };
    const auto zeros = std::count(magnitude.begin(), magnitude.end(), 0.0);
    out << "Raw freqs sample: " << render_first_values(freqs) << '\n'
        << "Raw mags sample: " << render_first_values(magnitude) << '\n'
        << "NaNs in freqs: " << (has_nan(freqs) ? "True" : "False") << '\n'
        << "NaNs in magnitude: " << (has_nan(magnitude) ? "True" : "False") << '\n'
        << "Zeros in magnitude: " << zeros << '\n';
}

struct Candidate {
    double freq;
    double mag;
};

}  // namespace

std::vector<DetectedPeak> detect_peaks(const std::vector<double>& freqs, const std::vector<double>& magnitude,
                                       double threshold, double match_rate_threshold, bool debug, std::ostream& out) {
    if (debug) write_input_diagnostics(freqs, magnitude, out);
    // Tested before the sizes are compared, so one empty side is reported as no data and does not
    // throw.
    if (freqs.empty() || magnitude.empty()) {
        if (debug) out << "Match rate: 0/0 (no data)" << std::endl;
        return {};
    }
    if (freqs.size() != magnitude.size()) {
        throw std::invalid_argument("detect_peaks: " + std::to_string(freqs.size()) + " frequencies but " +
                                    std::to_string(magnitude.size()) + " magnitudes");
    }

    // Candidates below the threshold are never counted, so only those at or
    // above it need sorting; the result is the same as sorting them all.
    bool any_usable = false;
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double f = freqs[i];
        const double m = magnitude[i];
        // The bin at 0 Hz fails f > 0, so a constant offset in the samples cannot become a peak.
        if (!(std::isfinite(f) && std::isfinite(m) && f > 0 && m > 0)) continue;
        // Set before the threshold test: a frame that is merely quiet goes on to the match rate
        // and is not reported as having no usable data.
        any_usable = true;
        if (m >= threshold) candidates.push_back({f, m});
    }
    if (!any_usable) {
        if (debug) out << "Match rate: 0/0 (no usable data)" << std::endl;
        return {};
    }
    // The loop below relies on this order: the strongest bin of a cluster has to come first to
    // hide its weaker neighbours.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.mag > b.mag; });

    std::vector<DetectedPeak> peaks;
    int total = 0;
    for (const Candidate& candidate : candidates) {
        // Only accepted peaks hide their neighbours. A strong candidate outside the bands hides
        // nothing, and each candidate near it is counted too. A distance of exactly the radius is
        // not near.
        const bool near_accepted = std::any_of(peaks.begin(), peaks.end(), [&](const DetectedPeak& peak) {
            return std::abs(candidate.freq - peak.freq) < PEAK_SKIP_RADIUS_HZ;
        });
        if (near_accepted) continue;
        // Counts matched and unmatched candidates but not the hidden ones, so the width of an
        // accepted peak does not change the rate.
        ++total;
        if (const FrequencyBand* band = match_frequency_to_band(candidate.freq)) {
            peaks.push_back({candidate.freq, candidate.mag, band->label, band->color});
        }
    }
    const int matched = static_cast<int>(peaks.size());
    const double rate = (total == 0 || matched == 0) ? 0.0 : static_cast<double>(matched) / total;

    if (debug) {
        out << "Match rate: " << matched << "/" << total << " (" << percent(rate) << ")\n"
            << "Threshold========> " << format_plain(threshold) << '\n';
    }
    // A rate equal to the limit passes: with a limit of 0.125, 1 of 8 is kept, while 1 of 9, about
    // 0.111, is suppressed. With a limit of 0 even an empty result passes and writes its peaks
    // line.
    if (rate < match_rate_threshold) {
        if (debug) {
            out << "[INFO] Match rate below threshold (" << percent(rate) << " < " << percent(match_rate_threshold)
                << "), suppressing detection." << std::endl;
        }
        return {};
    }
    out << "peaks::::::::::::::::: " << render_peaks(peaks) << std::endl;
    return peaks;
}

}  // namespace orvelune
