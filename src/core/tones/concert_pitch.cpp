#include "core/tones/concert_pitch.h"

#include <algorithm>
#include <cmath>

#include "core/tones/peak_estimate.h"
#include "core/tones/pitch.h"

namespace orvelune {

namespace {

constexpr double CELL_CENTS = 0.05;
constexpr int CELLS = 2000;                  // 100 cents
constexpr int MODE_HALF_WIDTH_CELLS = 60;    // 3 cents
constexpr int AGREE_HALF_WIDTH_CELLS = 200;  // 10 cents
constexpr double FLOOR_OVER_TYPICAL = 10.0;  // 20 dB
constexpr int REFERENCES_HZ[] = {432, 440, 444};
constexpr double NEAREST_WITHIN_CENTS = 2.0;

int wrap_cell(long cell) {
    return int(((cell % CELLS) + CELLS) % CELLS);
}

int pitch_class_of(int note) {
    return ((note % 12) + 12) % 12;
}

}  // namespace

void find_partials(const std::vector<double>& hann, size_t n, double bin_width, std::vector<Partial>& peaks) {
    const long top = long(n / 2);
    const long first = std::max(long(std::ceil(PARTIAL_LOW_HZ / bin_width)), long(SHAPE_DISTANCE_BINS));
    const long last = std::min(long(PARTIAL_HIGH_HZ / bin_width), top - SHAPE_DISTANCE_BINS);
    if (first > last || long(hann.size()) <= last + SHAPE_DISTANCE_BINS) return;
    const double quietest = quietest_hann_level(n);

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
        const double cents = cents_between(peak->freq, 440.0);
        const double note = std::round(cents / 100);
        peaks.push_back({cents - 100 * note, peak->amplitude, int(note), peak->freq});
    }
}

ConcertPitchEstimator::ConcertPitchEstimator()
    : weight_(CELLS, 0.0), class_weight_(12 * 100, 0.0), note_weight_(NOTES, 0.0), note_moment_(NOTES, 0.0) {}

void ConcertPitchEstimator::add_frame(const std::vector<Partial>& partials) {
    seen_ += long(partials.size());
    for (const Partial& partial : partials) {
        const bool held = std::any_of(last_frame_.begin(), last_frame_.end(), [&](const Partial& before) {
            return std::abs(cents_between(partial.freq, before.freq)) <= HELD_CENTS;
        });
        if (held) add(partial);
    }
    last_frame_ = partials;
}

void ConcertPitchEstimator::add(const Partial& peak) {
    if (!std::isfinite(peak.cents) || !(peak.amplitude > 0) || !std::isfinite(peak.amplitude)) return;
    weight_sum_ += peak.amplitude;
    squared_weight_sum_ += peak.amplitude * peak.amplitude;
    weight_[wrap_cell(long(std::floor((peak.cents + 50) / CELL_CENTS)))] += peak.amplitude;
    const int pitch_class = pitch_class_of(peak.note);
    const int cent = std::clamp(int(std::floor(peak.cents + 50)), 0, 99);
    class_weight_[size_t(pitch_class * 100 + cent)] += peak.amplitude;
    const int note = std::clamp(peak.note + NOTES / 2, 0, NOTES - 1);
    note_weight_[size_t(note)] += peak.amplitude;
    note_moment_[size_t(note)] += peak.amplitude * peak.freq;
    ++peaks_;
}

std::vector<double> ConcertPitchEstimator::distinct_notes_hz() const {
    double total = 0;
    std::vector<double> class_total(12, 0.0);
    std::vector<int> strongest(12, -1);
    for (int note = 0; note < NOTES; ++note) {
        const double w = note_weight_[size_t(note)];
        if (!(w > 0)) continue;
        const int pitch_class = pitch_class_of(note - NOTES / 2);
        total += w;
        class_total[size_t(pitch_class)] += w;
        if (strongest[size_t(pitch_class)] < 0 || w > note_weight_[size_t(strongest[size_t(pitch_class)])]) {
            strongest[size_t(pitch_class)] = note;
        }
    }
    std::vector<double> notes;
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class) {
        const int note = strongest[size_t(pitch_class)];
        if (note < 0 || class_total[size_t(pitch_class)] < FAIR_SHARE * total) continue;
        notes.push_back(note_moment_[size_t(note)] / note_weight_[size_t(note)]);
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

int ConcertPitchEstimator::agreeing_pitch_classes(double cents) const {
    std::vector<double> agreeing(12, 0.0);
    double total = 0;
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class) {
        for (int cent = 0; cent < 100; ++cent) {
            double distance = std::abs(cent - 49.5 - cents);
            distance = std::min(distance, 100 - distance);
            if (distance > AGREE_HALF_WIDTH_CELLS * CELL_CENTS) continue;
            agreeing[size_t(pitch_class)] += class_weight_[size_t(pitch_class * 100 + cent)];
        }
        total += agreeing[size_t(pitch_class)];
    }
    return int(
        std::count_if(agreeing.begin(), agreeing.end(), [&](double w) { return w > 0 && w >= FAIR_SHARE * total; }));
}

std::optional<ConcertPitch> ConcertPitchEstimator::estimate(NoConcertPitch* why) const {
    const auto none = [why](NoConcertPitch reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (peaks_ < MIN_PARTIALS) {
        return none(seen_ < MIN_PARTIALS ? NoConcertPitch::few_partials : NoConcertPitch::only_noise);
    }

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
    if (!(sum > 0)) return none(NoConcertPitch::no_cluster);
    // Random offsets put a fifth of the weight into 20 cents of the 100.
    const double random_share = 2 * AGREE_HALF_WIDTH_CELLS * CELL_CENTS / 100;
    const double weighted_count = weight_sum_ * weight_sum_ / squared_weight_sum_;
    const double z = (sum / weight_sum_ - random_share) / std::sqrt(random_share * (1 - random_share) / weighted_count);
    if (z < MIN_CLUSTER_Z) return none(NoConcertPitch::no_cluster);
    const double mean = moment / sum;
    double variance = 0;
    for (int d = -AGREE_HALF_WIDTH_CELLS; d <= AGREE_HALF_WIDTH_CELLS; ++d) {
        const double offset = d * CELL_CENTS - mean;
        variance += weight_[wrap_cell(mode + d)] * offset * offset;
    }

    double cents = -50 + (mode + 0.5) * CELL_CENTS + mean;
    cents -= 100 * std::round(cents / 100);
    if (agreeing_pitch_classes(cents) < MIN_PITCH_CLASSES) {
        return none(distinct_notes_hz().size() < size_t(MIN_PITCH_CLASSES) ? NoConcertPitch::few_notes
                                                                           : NoConcertPitch::no_agreement);
    }
    ConcertPitch pitch{freq_at_cents(STANDARD_A4_HZ, cents), std::sqrt(variance / sum), peaks_, std::nullopt};
    for (const int reference : REFERENCES_HZ) {
        const double off = cents_between(pitch.a4_hz, reference);
        if (std::abs(off) <= NEAREST_WITHIN_CENTS) pitch.nearest_hz = reference;
        if (reference == REFERENCES_HZ[0] || std::abs(off) < std::abs(pitch.standard_cents)) {
            pitch.standard_hz = reference;
            pitch.standard_cents = off;
        }
    }
    return pitch;
}

}  // namespace orvelune
