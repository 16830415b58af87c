#include "core/tones/pitch_track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/signal/bins.h"
#include "core/signal/real_fft.h"
#include "core/tones/peak_estimate.h"
#include "core/tones/steady_tones.h"
#include "core/util/medians.h"

namespace orvelune {

namespace {

// The low-pass filter before every fourth sample is kept: a windowed sinc
// (Blackman) passing the fundamentals and the first partials of the voices
// and instruments tracked, cut at 3.5 kHz.
constexpr int TAPS = 48;
constexpr double CUTOFF_HZ = 3500.0;
// Where YIN's normalised difference first dips below this, the period is
// taken (the paper's absolute threshold).
constexpr double YIN_THRESHOLD = 0.15;
// Below this mean square per decimated sample (in 16-bit units) the stretch
// is silence: about -90 dB FS.
constexpr double SILENT_POWER = 1e-9 * 32768.0 * 32768.0;
// Above this normalised difference at the first dip, a multiple of its lag
// that fits BETTER_FIT times better is the period.
constexpr double RINGING_DIFFERENCE = 0.03;
constexpr double BETTER_FIT = 0.5;
// The fundamental's peak carries at least this share of the stretch's power
// (-25 dB) and stands this far (10 dB) above the valley before its octave.
constexpr double FUNDAMENTAL_SHARE = 0.003;
constexpr double FUNDAMENTAL_OVER_VALLEY = 10.0;
// A frame's peak wider than a steady tone's, standing this far (30 dB) above
// the median level of its octave, is the partial of a moving pitch, unless
// a steady tone SIDELOBE_RATIO times louder within SIDELOBE_REACH_BINS
// makes it that tone's skirt (the Hann window's sidelobes fall below 80 dB
// within 20 bins).
constexpr double MOVING_PEAK_OVER_FLOOR = 31.6;
constexpr double SIDELOBE_RATIO = 100.0;
constexpr long SIDELOBE_REACH_BINS = 20;
constexpr long FLOOR_SAMPLES = 32;
// A partial below the fundamental with this share of its power (-25 dB),
// above this share of its frequency, makes it a partial of a lower sound.
constexpr double LOWER_PARTIAL_SHARE = 0.003;
constexpr double LOWEST_PARTIAL_SHARE = 0.3;
// Of a note's harmonics up to its highest within -30 dB of its strongest,
// at least this share stand as peaks 6 dB over the valleys beside them,
// within -40 dB of the strongest. Closer than this many bins, harmonics are
// not told apart.
constexpr double HIGHEST_HARMONIC_SHARE = 1e-3;
constexpr double HEARD_HARMONIC_SHARE = 1e-4;
constexpr double HARMONIC_OVER_VALLEY = 4.0;
constexpr double MOST_HARMONICS = 0.6;
constexpr double RESOLVED_BINS = 4.0;

const std::array<float, TAPS>& decimation_filter() {
    static const std::array<float, TAPS> taps = [] {
        std::array<double, TAPS> h{};
        const double fc = CUTOFF_HZ / SAMPLE_RATE;
        double sum = 0;
        for (int k = 0; k < TAPS; ++k) {
            const double t = k - (TAPS - 1) / 2.0;
            const double sinc = t == 0 ? 2 * fc : std::sin(2 * M_PI * fc * t) / (M_PI * t);
            const double phase = 2 * M_PI * k / (TAPS - 1);
            const double blackman = 0.42 - 0.5 * std::cos(phase) + 0.08 * std::cos(2 * phase);
            h[size_t(k)] = sinc * blackman;
            sum += h[size_t(k)];
        }
        std::array<float, TAPS> normalised{};
        for (size_t k = 0; k < h.size(); ++k) normalised[k] = float(h[k] / sum);
        return normalised;
    }();
    return taps;
}

constexpr size_t SPAN = 2 * PITCH_WINDOW;                             // decimated samples a point reads
constexpr int64_t POINT_HOP = int64_t(PITCH_DECIMATION * PITCH_HOP);  // samples at SAMPLE_RATE

// The sample after the last one point m reads: decimated sample n of point
// m is centred on sample m * POINT_HOP + PITCH_DECIMATION * n, and the
// filter reaches TAPS / 2 either side.
int64_t span_end(int64_t m) {
    return m * POINT_HOP + int64_t(PITCH_DECIMATION * (SPAN - 1)) + TAPS / 2;
}

}  // namespace

size_t pitch_span_samples() {
    return size_t(span_end(0)) + TAPS / 2;
}

bool frame_has_moving_pitch(const std::vector<double>& hann, size_t n, double bin_width) {
    const long top = long(std::min(hann.size(), n / 2 + 1)) - 1;
    const long reach = SIDELOBE_REACH_BINS;
    const long first = std::max(bin_at_or_below(PITCH_LOW_HZ, bin_width), long(SHAPE_DISTANCE_BINS) + 1);
    const long last = std::min(bin_at_or_above(PITCH_HIGH_HZ, bin_width), top - reach - 1);
    if (first > last) return false;
    const double quietest = quietest_hann_level(n);
    std::vector<double> band;
    // The level of the sound between peaks, an octave at a time.
    for (long octave_low = first; octave_low <= last; octave_low *= 2) {
        const long octave_high = std::min(last, 2 * octave_low - 1);
        // Every few bins tell the median well enough.
        const long step = std::max(1L, (octave_high - octave_low + 1) / FLOOR_SAMPLES);
        band.clear();
        for (long k = octave_low; k <= octave_high; k += step) band.push_back(hann[size_t(k)]);
        // Most octaves hold no bin that high over any floor their median
        // could give, which a count tells without the median.
        const double loudest = *std::max_element(hann.begin() + octave_low, hann.begin() + octave_high + 1);
        const double highest_floor = highest_median_under(loudest, MOVING_PEAK_OVER_FLOOR);
        if (quietest > highest_floor || median_surely_above(band.data(), band.size(), highest_floor)) continue;
        const double floor = std::max(median_of(band), quietest);
        for (long k = octave_low; k <= octave_high; ++k) {
            const double level = hann[size_t(k)];
            if (!(level >= MOVING_PEAK_OVER_FLOOR * floor && level > hann[size_t(k - 1)] &&
                  level >= hann[size_t(k + 1)])) {
                continue;
            }
            if (shaped_like_a_tone(hann.data(), k, quietest)) continue;
            // Not the skirt of a far louder steady tone nearby.
            bool skirt = false;
            for (long j = std::max(long(SHAPE_DISTANCE_BINS), k - reach); j <= k + reach && !skirt; ++j) {
                skirt = hann[size_t(j)] >= SIDELOBE_RATIO * level && shaped_like_a_tone(hann.data(), j, quietest);
            }
            if (!skirt) return true;
        }
    }
    return false;
}

class PitchTracker::Stage {
public:
    Stage()
        : span_(SPAN),
          forward_(span_),
          inverse_(span_),
          window_(span_ / 2 + 1),
          next_(span_ / 2 + 1),
          whole_(span_ / 2 + 1),
          hann_(span_),
          y_(span_),
          squares_(span_ + 1),
          difference_(PITCH_WINDOW),
          raw_(PITCH_WINDOW) {
        for (size_t i = 0; i < span_; ++i) hann_[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(span_));
    }

    // Forgets the stretch read last, when the sound changes.
    void restart() { last_point_ = -2; }

    PitchPoint point_at(int64_t m, const int16_t* samples, int64_t first, int64_t end) {
        decimate_span(m, samples, first, end);
        last_point_ = m;
        double confidence = 0;
        const double period = estimate(confidence);
        return {point_time_s(m), period > 0 ? PITCH_SAMPLE_RATE / period : 0.0, period > 0 ? confidence : 0.0};
    }

    static double point_time_s(int64_t m) { return double(m * POINT_HOP + POINT_HOP) / SAMPLE_RATE; }

private:
    void decimate_span(int64_t m, const int16_t* samples, int64_t first, int64_t end);
    void transform_window(const float* y, std::vector<std::array<double, 2>>& bins);
    double estimate(double& confidence);
    bool fundamental_heard(double f0_bin);

    size_t span_;
    RealFft forward_;
    InverseRealFft inverse_;
    // The transforms of this point's window and the next one's, each
    // zero-padded to the span, and of the whole span.
    std::vector<std::array<double, 2>> window_;
    std::vector<std::array<double, 2>> next_;
    std::vector<std::array<double, 2>> whole_;
    bool window_ready_ = false;
    std::vector<double> hann_;
    std::vector<float> input_;
    std::vector<float> y_;  // the stretch of last_point_
    int64_t last_point_ = -2;
    std::vector<double> squares_;     // running sums of squares of y_
    std::vector<double> difference_;  // normalised
    std::vector<double> raw_;
    std::vector<double> harmonic_power_;
};

PitchTracker::PitchTracker() : stage_(std::make_unique<Stage>()) {}

PitchTracker::~PitchTracker() = default;

void PitchTracker::track(const int16_t* samples, size_t count, int64_t first, int64_t done,
                         std::vector<PitchPoint>& points, const std::function<bool(int64_t)>& wanted) {
    const int64_t end = first + int64_t(count);
    stage_->restart();
    // The first point whose stretch ends after `done`, and the last that ends by `end`.
    const auto first_ending_after = [](int64_t sample) {
        const int64_t over = sample - span_end(0);
        return over < 0 ? int64_t(0) : over / POINT_HOP + 1;
    };
    const int64_t m_last = first_ending_after(end) - 1;
    for (int64_t m = first_ending_after(done); m <= m_last; ++m) {
        if (wanted && !wanted(span_end(m))) {
            points.push_back({Stage::point_time_s(m), 0.0, 0.0});
        } else {
            points.push_back(stage_->point_at(m, samples, first, end));
        }
    }
}

// The sound of point m's stretch, taken down; the half it shares with point
// m - 1 is kept from that point.
void PitchTracker::Stage::decimate_span(int64_t m, const int16_t* samples, int64_t first, int64_t end) {
    const size_t d = PITCH_DECIMATION;
    size_t from = 0;
    if (m == last_point_ + 1) {
        std::copy(y_.begin() + ptrdiff_t(PITCH_WINDOW), y_.end(), y_.begin());
        from = span_ - PITCH_WINDOW;
    } else {
        window_ready_ = false;
    }
    float* __restrict out = y_.data();
    const int64_t reach = TAPS / 2;
    const int64_t x_first = m * POINT_HOP + int64_t(d * from) - reach;
    const size_t x_count = d * (span_ - from - 1) + size_t(2 * reach);
    input_.resize(x_count);
    float* __restrict input = input_.data();
    if (x_first >= first && x_first + int64_t(x_count) <= end) {
        const int16_t* __restrict x = samples + (x_first - first);
        for (size_t i = 0; i < x_count; ++i) input[i] = float(x[i]);
    } else {
        for (size_t i = 0; i < x_count; ++i) {
            const int64_t at = x_first + int64_t(i);
            input[i] = at >= first && at < end ? float(samples[at - first]) : 0.0f;
        }
    }
    constexpr int LANES = 8;
    static_assert(TAPS % LANES == 0);
    const float* __restrict taps = decimation_filter().data();
    for (size_t n = from; n < span_; ++n) {
        const float* __restrict x = input + d * (n - from);
        float lanes[LANES] = {};
        for (int k = 0; k < TAPS; k += LANES) {
            for (int j = 0; j < LANES; ++j) lanes[j] += taps[k + j] * x[k + j];
        }
        float sum = 0;
        for (const float lane : lanes) sum += lane;
        out[n] = sum;
    }
}

// Whether the fundamental found is sound the stretch holds, read with a
// Hann window (the fundamental's own leakage stays within two bins):
// - a peak with FUNDAMENTAL_SHARE of the stretch's power, standing
//   FUNDAMENTAL_OVER_VALLEY above the valley halfway to its octave. A chord of 396, 528
//   and 660 Hz repeats at 132 Hz, and noise fills 132 Hz; only the partials'
//   spacing implies that fundamental, no note the sound holds.
// - no partial below it, from LOWEST_PARTIAL_SHARE of its frequency up, as
//   loud as LOWER_PARTIAL_SHARE of it: then it is itself a partial of a lower
//   sound (a voice's harmonic that a narrow resonance lifts) whose own
//   fundamental was too weak to be found.
bool PitchTracker::Stage::fundamental_heard(double f0_bin) {
    double* in = forward_.input();
    for (size_t i = 0; i < span_; ++i) in[i] = double(y_[i]) * hann_[i];
    const fftw_complex* bins = forward_.execute();
    const long top = long(span_ / 2);
    const auto power = [&](long k) {
        k = std::clamp(k, 0L, top);
        return bins[k][0] * bins[k][0] + bins[k][1] * bins[k][1];
    };
    double all = 0;
    for (long k = 1; k <= top; ++k) all += power(k);
    double fundamental = 0;
    for (long k = std::lround(f0_bin) - 1; k <= std::lround(f0_bin) + 1; ++k) {
        fundamental = std::max(fundamental, power(k));
    }
    double valley = fundamental;
    for (long k = std::lround(1.5 * f0_bin) - 1; k <= std::lround(1.5 * f0_bin) + 1; ++k) {
        valley = std::min(valley, power(k));
    }
    if (!(fundamental >= FUNDAMENTAL_SHARE * all) || !(fundamental >= FUNDAMENTAL_OVER_VALLEY * valley)) return false;
    // A note holds most of its harmonics up to its highest one within
    // HIGHEST_HARMONIC_SHARE of the strongest (a fork only its first, a
    // voice a long row): two tones a fifth apart are the 2nd and 3rd
    // harmonics of no note. Harmonics closer than the window resolves are
    // taken as heard.
    if (f0_bin >= RESOLVED_BINS) {
        std::vector<double>& harmonics = harmonic_power_;
        harmonics.clear();
        for (double at = f0_bin; at + 1 < double(top); at += f0_bin) {
            double peak = 0;
            for (long k = std::lround(at) - 1; k <= std::lround(at) + 1; ++k) peak = std::max(peak, power(k));
            const double dip = std::min(power(std::lround(at - f0_bin / 2)), power(std::lround(at + f0_bin / 2)));
            harmonics.push_back(peak >= HARMONIC_OVER_VALLEY * dip ? peak : 0.0);
        }
        const double strongest = *std::max_element(harmonics.begin(), harmonics.end());
        size_t highest = 0, heard = 0;
        for (size_t h = 0; h < harmonics.size(); ++h) {
            if (harmonics[h] >= HIGHEST_HARMONIC_SHARE * strongest) highest = h + 1;
        }
        for (size_t h = 0; h < highest; ++h) heard += harmonics[h] >= HEARD_HARMONIC_SHARE * strongest;
        if (double(heard) < MOST_HARMONICS * double(highest)) return false;
    }
    const long low = std::max(2L, long(std::ceil(LOWEST_PARTIAL_SHARE * f0_bin)));
    const long high = std::min(long(std::floor(0.85 * f0_bin)), long(std::floor(f0_bin - 2.5)));
    for (long k = low; k <= high; ++k) {
        const double p = power(k);
        if (p >= LOWER_PARTIAL_SHARE * fundamental && p >= power(k - 1) && p >= power(k + 1)) return false;
    }
    return true;
}

void PitchTracker::Stage::transform_window(const float* y, std::vector<std::array<double, 2>>& bins) {
    double* in = forward_.input();
    for (size_t i = 0; i < PITCH_WINDOW; ++i) in[i] = y[i];
    std::fill(in + PITCH_WINDOW, in + span_, 0.0);
    const fftw_complex* out = forward_.execute();
    for (size_t k = 0; k < bins.size(); ++k) bins[k] = {out[k][0], out[k][1]};
}

// The period in decimated samples, between samples; 0 where the stretch
// holds no pitch.
double PitchTracker::Stage::estimate(double& confidence) {
    const size_t W = PITCH_WINDOW;
    const float* y = y_.data();
    confidence = 0;
    squares_[0] = 0;
    for (size_t i = 0; i < span_; ++i) squares_[i + 1] = squares_[i] + double(y[i]) * double(y[i]);
    const double energy = squares_[W];
    if (!(energy > SILENT_POWER * double(W))) {
        window_ready_ = false;
        return 0;
    }

    // The cross term of the difference, sum over j of y[j] y[j + tau], as the
    // correlation of the window with the whole span. The span is this
    // window and the next point's, whose transform the next point reuses:
    // shifted by half the transform's length, bin k turns by (-1)^k.
    if (!window_ready_) transform_window(y, window_);
    transform_window(y + W, next_);
    fftw_complex* product = inverse_.input();
    for (size_t k = 0; k < window_.size(); ++k) {
        const double sign = k % 2 == 0 ? 1.0 : -1.0;
        whole_[k] = {window_[k][0] + sign * next_[k][0], window_[k][1] + sign * next_[k][1]};
        const double ar = window_[k][0], ai = -window_[k][1];
        product[k][0] = ar * whole_[k][0] - ai * whole_[k][1];
        product[k][1] = ar * whole_[k][1] + ai * whole_[k][0];
    }
    std::swap(window_, next_);
    window_ready_ = true;
    const double* correlation = inverse_.execute();

    const double rate = PITCH_SAMPLE_RATE;
    const double scale = 1.0 / double(span_);
    const size_t tau_low = size_t(std::floor(rate / PITCH_HIGH_HZ));
    const size_t tau_high = std::min(W - 2, size_t(std::ceil(rate / PITCH_LOW_HZ)));
    // The cumulative-mean normalised difference, d'(0) = 1.
    difference_[0] = 1.0;
    raw_[0] = 0.0;
    double running = 0;
    for (size_t tau = 1; tau <= tau_high + 1; ++tau) {
        const double d = std::max(0.0, energy + squares_[tau + W] - squares_[tau] - 2 * correlation[tau] * scale);
        raw_[tau] = d;
        running += d;
        difference_[tau] = running > 0 ? d * double(tau) / running : 1.0;
    }
    size_t best = 0;
    for (size_t tau = tau_low; tau <= tau_high; ++tau) {
        if (difference_[tau] < YIN_THRESHOLD) {
            while (tau + 1 <= tau_high && difference_[tau + 1] < difference_[tau]) ++tau;
            best = tau;
            break;
        }
        if (best == 0 || difference_[tau] < difference_[best]) best = tau;
    }
    // A minimum at the end of the range is no period within it.
    if (best <= tau_low || best >= tau_high) return 0;
    // A resonance that rings between a voice's pulses repeats within the
    // period: where a multiple of the lag found fits far better, that is the
    // period. Dips are compared where they bottom out between lags: a short
    // period's dip falls between two lags and reads too shallow at either.
    const auto depth = [&](size_t tau) {
        const double a = difference_[tau - 1], b = difference_[tau], c = difference_[tau + 1];
        const double curvature = a - 2 * b + c;
        return curvature > 0 ? std::max(0.0, b - (a - c) * (a - c) / (8 * curvature)) : b;
    };
    if (depth(best) > RINGING_DIFFERENCE) {
        for (size_t multiple = 2; multiple * best <= tau_high; ++multiple) {
            size_t tau = multiple * best;
            while (tau > tau_low && difference_[tau - 1] < difference_[tau]) --tau;
            while (tau < tau_high && difference_[tau + 1] < difference_[tau]) ++tau;
            if (tau < tau_high && depth(tau) < BETTER_FIT * depth(best)) {
                best = tau;
                break;
            }
        }
    }
    // Between lags, on the difference itself, as the paper does.
    const double a = raw_[best - 1], b = raw_[best], c = raw_[best + 1];
    const double curvature = a - 2 * b + c;
    const double shift = curvature > 0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    confidence = std::clamp(1.0 - difference_[best], 0.0, 1.0);
    if (confidence < VOICED_CONFIDENCE || !fundamental_heard(double(span_) / (double(best) + shift))) {
        confidence = 0;
        return 0;
    }
    return double(best) + shift;
}

}  // namespace orvelune
