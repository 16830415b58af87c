#include "core/tones/peak_estimate.h"

#include <cmath>
#include <memory>

#include "core/signal/bins.h"
#include "core/signal/real_fft.h"

namespace orvelune {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A periodic Hann window and a transform for one frame length. Live frames
// all have one length, so the last one is kept until the length changes.
class HannFft {
public:
    explicit HannFft(size_t n) : fft_(n), window_(n) {
        for (size_t i = 0; i < n; ++i) window_[i] = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n));
    }

    size_t size() const { return fft_.size(); }

    // Magnitudes of bins 0 .. n/2 of the windowed frame, and the windowed
    // frame's energy.
    template <typename Sample>
    double transform(const std::vector<Sample>& samples, std::vector<double>& magnitudes) {
        double energy = 0.0;
        double* in = fft_.input();
        for (size_t i = 0; i < fft_.size(); ++i) {
            in[i] = window_[i] * static_cast<double>(samples[i]);
            energy += in[i] * in[i];
        }
        const fftw_complex* out = fft_.execute();
        magnitudes.resize(fft_.size() / 2 + 1);
        for (size_t k = 0; k < magnitudes.size(); ++k) magnitudes[k] = std::hypot(out[k][0], out[k][1]);
        return energy;
    }

private:
    RealFft fft_;
    std::vector<double> window_;
};

std::unique_ptr<HannFft> cached_fft;
std::vector<double> hann_magnitudes;

HannFft& hann_fft(size_t n) {
    if (!cached_fft || cached_fft->size() != n) {
        cached_fft.reset();
        cached_fft = std::make_unique<HannFft>(n);
    }
    return *cached_fft;
}

// Transform of the Hann window at `offset` bins from a tone, relative to its
// value on the tone: sinc(offset) / (1 - offset^2).
double hann_response(double offset) {
    if (offset == 0.0) return 1.0;
    return std::sin(kPi * offset) / (kPi * offset * (1 - offset * offset));
}

template <typename Sample>
std::optional<PeakEstimate> estimate(const std::vector<Sample>& samples, double near_freq, double sample_rate) {
    const size_t n = samples.size();
    if (n < 4 || !(sample_rate > 0) || !std::isfinite(sample_rate)) return std::nullopt;
    const double bin_width = hz_per_bin(sample_rate, n);
    const size_t last_bin = n / 2;
    if (!std::isfinite(near_freq) || near_freq < 0 || near_freq > bin_hz(double(last_bin), bin_width))
        return std::nullopt;

    const double energy = hann_fft(n).transform(samples, hann_magnitudes);
    const long centre = nearest_bin(near_freq, bin_width);
    // By Parseval the bins hold n * energy in all; a peak below this is
    // rounding left over from tones elsewhere, or silence.
    const double rounding_floor = 1e-9 * std::sqrt(double(n) * energy);
    return refine_hann_peak(hann_magnitudes, n, centre - PEAK_SEARCH_RADIUS_BINS, centre + PEAK_SEARCH_RADIUS_BINS,
                            bin_width, rounding_floor);
}

}  // namespace

std::optional<PeakEstimate> refine_hann_peak(const std::vector<double>& magnitudes, size_t n, long first, long last,
                                             double bin_width, double floor) {
    // Bins 0 and n/2 have a neighbour on one side only, so they are never taken.
    const long last_bin = static_cast<long>(n / 2);
    if (magnitudes.size() < size_t(last_bin) + 1) return std::nullopt;
    first = std::max(1L, first);
    last = std::min(last_bin - 1, last);
    long peak = -1;
    for (long k = first; k <= last; ++k) {
        const double m = magnitudes[k];
        if (m < magnitudes[k - 1] || m < magnitudes[k + 1]) continue;
        if (peak < 0 || m > magnitudes[peak]) peak = k;
    }
    if (peak < 0 || !(magnitudes[peak] > floor)) return std::nullopt;

    // For a Hann window the ratio a of the larger neighbour to the peak bin
    // is (1 + d) / (2 - d) for a tone d bins towards that neighbour.
    const double left = magnitudes[peak - 1];
    const double right = magnitudes[peak + 1];
    const double ratio = std::max(left, right) / magnitudes[peak];
    const double distance = (2 * ratio - 1) / (ratio + 1);
    const double offset = right >= left ? distance : -distance;

    const double window_sum = double(n) / 2;
    const double amplitude = 2 * magnitudes[peak] / (window_sum * hann_response(offset));
    return PeakEstimate{bin_hz(double(peak) + offset, bin_width), amplitude};
}

std::optional<PeakEstimate> estimate_peak_near(const std::vector<int16_t>& samples, double near_freq,
                                               double sample_rate) {
    return estimate(samples, near_freq, sample_rate);
}

std::optional<PeakEstimate> estimate_peak_near(const std::vector<double>& samples, double near_freq,
                                               double sample_rate) {
    return estimate(samples, near_freq, sample_rate);
}

}  // namespace orvelune
