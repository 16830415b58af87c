#include "concert_pitch.h"

#include <algorithm>
#include <cmath>

#include "peak_frequency.h"

namespace orvelune {

namespace {

constexpr double CELL_CENTS = 0.05;
constexpr int CELLS = 2000;                  // 100 cents
constexpr int MODE_HALF_WIDTH_CELLS = 60;    // 3 cents
constexpr int AGREE_HALF_WIDTH_CELLS = 200;  // 10 cents
constexpr double FLOOR_OVER_TYPICAL = 10.0;  // 20 dB
constexpr double SHAPE_RATIO = 4.0;          // peak over the bins three away
constexpr int SHAPE_DISTANCE_BINS = 3;
constexpr double QUIETEST_AMPLITUDE = 0.5;  // sample units
constexpr int REFERENCES_HZ[] = {432, 440, 444};
constexpr double NEAREST_WITHIN_CENTS = 2.0;

int wrap_cell(long cell) {
    return int(((cell % CELLS) + CELLS) % CELLS);
}

// A steady tone's peak before the frame's floor is known: above the quietest
// level, a local maximum, and SHAPE_RATIO times above the bins three away
// (off a steady tone's main lobe the window's response has fallen by 30 dB;
// noise and the flanks of louder partials have not).
// The test that fails most often comes first.
bool shaped_like_a_tone(const double* hann, long k, double quietest) {
    const double m = hann[k];
    return m >= SHAPE_RATIO * std::max(hann[k - SHAPE_DISTANCE_BINS], hann[k + SHAPE_DISTANCE_BINS]) &&
           m > hann[k - 1] && m >= hann[k + 1] && m >= quietest;
}

}  // namespace

void find_tonal_peaks(const std::vector<double>& hann, size_t n, double bin_width, std::vector<TonalPeak>& peaks) {
    const long top = long(n / 2);
    const long first = std::max(long(std::ceil(TONAL_LOW_HZ / bin_width)), long(SHAPE_DISTANCE_BINS));
    const long last = std::min(long(TONAL_HIGH_HZ / bin_width), top - SHAPE_DISTANCE_BINS);
    if (first > last || long(hann.size()) <= last + SHAPE_DISTANCE_BINS) return;
    const double quietest = QUIETEST_AMPLITUDE * double(n) / 4;

    std::vector<long> shaped;
    for (long k = first; k <= last; ++k) {
        if (shaped_like_a_tone(hann.data(), k, quietest)) shaped.push_back(k);
    }
    if (shaped.empty()) return;

    // A peak must also stand FLOOR_OVER_TYPICAL times above the frame's
    // typical level: the middle value of every eighth bin, which is close
    // enough and an eighth of the work.
    std::vector<double> sample;
    for (long k = first; k <= last; k += 8) sample.push_back(hann[k]);
    const auto middle = sample.begin() + long(sample.size() / 2);
    std::nth_element(sample.begin(), middle, sample.end());
    const double floor_level = FLOOR_OVER_TYPICAL * *middle;

    for (const long k : shaped) {
        const double m = hann[k];
        if (m < floor_level) continue;
        const std::optional<PeakEstimate> peak = refine_hann_peak(hann, n, k, k, bin_width);
        if (!peak || !(peak->freq > 0)) continue;
        const double cents = 1200 * std::log2(peak->freq / 440.0);
        peaks.push_back({cents - 100 * std::round(cents / 100), peak->amplitude});
    }
}

ConcertPitchEstimator::ConcertPitchEstimator() : weight_(CELLS, 0.0) {}

void ConcertPitchEstimator::add(const TonalPeak& peak) {
    if (!std::isfinite(peak.cents) || !(peak.amplitude > 0) || !std::isfinite(peak.amplitude)) return;
    weight_[wrap_cell(long(std::floor((peak.cents + 50) / CELL_CENTS)))] += peak.amplitude;
    ++peaks_;
}

std::optional<ConcertPitch> ConcertPitchEstimator::estimate() const {
    if (peaks_ < MIN_TONAL_PEAKS) return std::nullopt;

    // The densest 6 cents, going round the circle of offsets.
    int mode = 0;
    double best = -1;
    double window = 0;
    for (int d = -MODE_HALF_WIDTH_CELLS; d <= MODE_HALF_WIDTH_CELLS; ++d) window += weight_[wrap_cell(d)];
    for (int cell = 0; cell < CELLS; ++cell) {
        if (window > best) {
            best = window;
            mode = cell;
        }
        window +=
            weight_[wrap_cell(cell + MODE_HALF_WIDTH_CELLS + 1)] - weight_[wrap_cell(cell - MODE_HALF_WIDTH_CELLS)];
    }

    double sum = 0;
    double moment = 0;
    for (int d = -AGREE_HALF_WIDTH_CELLS; d <= AGREE_HALF_WIDTH_CELLS; ++d) {
        const double w = weight_[wrap_cell(mode + d)];
        sum += w;
        moment += w * d * CELL_CENTS;
    }
    if (!(sum > 0)) return std::nullopt;
    const double mean = moment / sum;
    double variance = 0;
    for (int d = -AGREE_HALF_WIDTH_CELLS; d <= AGREE_HALF_WIDTH_CELLS; ++d) {
        const double offset = d * CELL_CENTS - mean;
        variance += weight_[wrap_cell(mode + d)] * offset * offset;
    }

    double cents = -50 + (mode + 0.5) * CELL_CENTS + mean;
    cents -= 100 * std::round(cents / 100);
    ConcertPitch pitch{440.0 * std::exp2(cents / 1200), std::sqrt(variance / sum), peaks_, std::nullopt};
    for (const int reference : REFERENCES_HZ) {
        if (std::abs(1200 * std::log2(pitch.a4_hz / reference)) <= NEAREST_WITHIN_CENTS) pitch.nearest_hz = reference;
    }
    return pitch;
}

}  // namespace orvelune
