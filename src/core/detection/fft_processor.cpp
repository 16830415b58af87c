/*
 * Turns audio buffers into magnitude spectra, and spectra into labelled band peaks. Both
 * compute_fft overloads go through transform, which shares one cached plan under a mutex. Both
 * detect_peaks overloads end in the one that takes a finder, which leaves the search to
 * BandPeakFinder and adds the match-rate gate, the diagnostics and the label and colour of each
 * row.
 */
#include "core/detection/fft_processor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/detection/alert_system.h"
#include "core/signal/real_fft.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

std::mutex fft_mutex;  // the cached plan and its buffers serve one caller at a time
std::unique_ptr<RealFft> cached_fft;

// Keeps bins 0 to n/2 - 1, so for an even n the bin at half the sample rate is left out. An empty
// buffer throws, while a single sample gives an empty spectrum without touching the plan.
template <typename Sample>
Spectrum transform(const std::vector<Sample>& samples, double sample_rate) {
    const size_t n = samples.size();
    if (n == 0) throw std::invalid_argument("cannot compute the spectrum of an empty audio buffer");

    const size_t kept = n / 2;
    Spectrum spectrum;
    spectrum.freqs = spectrum_frequencies(n, sample_rate);
    spectrum.magnitude.resize(kept);
    if (kept == 0) return spectrum;

    // Held until the magnitudes are copied out, because another caller could overwrite the plan's
    // buffers or replace the plan.
    std::lock_guard<std::mutex> lock(fft_mutex);
    if (!cached_fft || cached_fft->size() != n) {
        // The old plan goes before the new one is built, so the two never exist together. If
        // building throws, the cache is empty and the next call starts anew. Callers that
        // alternate between lengths rebuild it each time.
        cached_fft.reset();
        cached_fft = std::make_unique<RealFft>(n);
    }
    std::copy(samples.begin(), samples.end(), cached_fft->input());
    const fftw_complex* bins = cached_fft->execute();
    for (size_t k = 0; k < kept; ++k) spectrum.magnitude[k] = clipped_magnitude(bins[k][0], bins[k][1]);
    return spectrum;
}

}  // namespace

std::vector<double> spectrum_frequencies(size_t n, double sample_rate) {
    const double bin_width = 1.0 / (static_cast<double>(n) * (1.0 / sample_rate));
    std::vector<double> freqs(n / 2);
    // Each frequency is a product rather than a running sum, so rounding errors do not add up. At
    // 44100 Hz and n = 16384 the step is about 2.69 Hz.
    for (size_t k = 0; k < freqs.size(); ++k) freqs[k] = static_cast<double>(k) * bin_width;
    return freqs;
}

Spectrum compute_fft(const std::vector<double>& audio_buffer, double sample_rate) {
    return transform(audio_buffer, sample_rate);
}

// The samples are not scaled, so magnitudes grow with the sample units and thresholds must be in
// those same units.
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

}  // namespace

// Builds a finder on every call. For many spectra with the same frequencies, build it once and use
// the overload below.
std::vector<DetectedPeak> detect_peaks(const std::vector<double>& freqs, const std::vector<double>& magnitude,
                                       double threshold, double match_rate_threshold, bool debug, std::ostream& out) {
    return detect_peaks(BandPeakFinder(freqs), freqs, magnitude, threshold, match_rate_threshold, debug, out);
}

// freqs must be the list the finder was built from: the search uses the finder's own copy, and
// freqs serves only the diagnostics and the empty check.
std::vector<DetectedPeak> detect_peaks(const BandPeakFinder& finder, const std::vector<double>& freqs,
                                       const std::vector<double>& magnitude, double threshold,
                                       double match_rate_threshold, bool debug, std::ostream& out) {
    // Written before the search, so the samples are shown even when search throws over unequal
    // lengths.
    if (debug) write_input_diagnostics(freqs, magnitude, out);
    BandPeakSearch search;
    finder.search(magnitude, threshold, search);
    if (freqs.empty() || magnitude.empty()) {
        if (debug) out << "Match rate: 0/0 (no data)" << std::endl;
        return {};
    }
    if (!search.usable) {
        if (debug) out << "Match rate: 0/0 (no usable data)" << std::endl;
        return {};
    }
    if (debug) {
        out << "Match rate: " << search.matched << "/" << search.total << " (" << percent(search.rate) << ")\n"
            << "Threshold========> " << format_plain(threshold) << '\n';
    }
    // A rate equal to the threshold passes: with 0.125, 1 match in 8 is kept and 1 in 9 is
    // suppressed.
    if (search.rate < match_rate_threshold) {
        if (debug) {
            out << "[INFO] Match rate below threshold (" << percent(search.rate) << " < "
                << percent(match_rate_threshold) << "), suppressing detection." << std::endl;
        }
        return {};
    }
    std::vector<DetectedPeak> peaks;
    for (const BandPeak& peak : search.peaks)
        peaks.push_back({peak.freq, peak.mag, peak.band->label, peak.band->color});
    // Written whether or not debug is on, once a spectrum passes the gate; a caller that wants it
    // elsewhere must pass its own stream.
    out << "peaks::::::::::::::::: " << render_peaks(peaks) << std::endl;
    return peaks;
}

}  // namespace orvelune
