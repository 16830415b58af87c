/*
 * Estimates the tuning of a recording, as the frequency of its A4, from how far its partials lie
 * from the semitones of the standard tuning. find_partials reads the partials of a frame, and
 * add_frame keeps those that the frame before also held and adds their amplitudes to histograms of
 * offsets. estimate then looks for the densest cluster of offsets, tests that it is no accident
 * and that enough pitch classes share it, and turns its centre into a frequency or gives a reason
 * for having none. name_held_notes can afterwards replace that reason using the held notes. Frames
 * must come in order, since each is compared with the last.
 */
#include "core/tones/concert_pitch.h"

#include <algorithm>
#include <cmath>

#include "core/signal/bins.h"
#include "core/signal/frame_transform.h"
#include "core/tones/peak_estimate.h"
#include "core/tones/pitch.h"
#include "core/util/medians.h"

namespace orvelune {

namespace {

// Offsets from the nearest semitone repeat every 100 cents, so the histogram is a ring. CELLS
// times CELL_CENTS must stay 100, or wrap_cell would join the wrong ends; the half widths below
// are counted in these cells as well.
constexpr double CELL_CENTS = 0.05;
constexpr int CELLS = 2000;                  // 100 cents
constexpr int MODE_HALF_WIDTH_CELLS = 60;    // 3 cents
constexpr int AGREE_HALF_WIDTH_CELLS = 200;  // 10 cents
constexpr int WIDE_HALF_WIDTH_CELLS = 500;   // 25 cents
constexpr double FLOOR_OVER_TYPICAL = 10.0;  // 20 dB
constexpr double OCTAVE_WITHIN = 0.03;       // 30 dB
constexpr int REFERENCES_HZ[] = {432, 440, 444};
constexpr double NEAREST_WITHIN_CENTS = 2.0;

int wrap_cell(long cell) {
    // The remainder of a negative number is negative in C++, so CELLS is added before the second
    // one: cell -1 becomes 1999.
    return int(((cell % CELLS) + CELLS) % CELLS);
}

// Notes are counted in semitones from A4, so class 0 is A, and notes below A4 wrap upwards: -3 and
// 9 are the same class.
int pitch_class_of(int note) {
    return ((note % 12) + 12) % 12;
}

}  // namespace

// Appends to `peaks` without clearing it; a spectrum too short for the range leaves it as it was.
void find_partials(const std::vector<double>& hann, size_t n, double bin_width, std::vector<Partial>& peaks) {
    const long top = long(n / 2);
    // The range keeps SHAPE_DISTANCE_BINS clear of both ends of the spectrum, so that the
    // neighbours of a bin can be read without further checks.
    const long first = std::max(bin_at_or_above(PARTIAL_LOW_HZ, bin_width), long(SHAPE_DISTANCE_BINS));
    const long last = std::min(bin_at_or_below(PARTIAL_HIGH_HZ, bin_width), top - SHAPE_DISTANCE_BINS);
    if (first > last || long(hann.size()) <= last + SHAPE_DISTANCE_BINS) return;
    const double quietest = quietest_hann_level(n);

    // A peak must stand FLOOR_OVER_TYPICAL times above the frame's typical
    // level: the middle value of every eighth bin, which is close enough and
    // an eighth of the work.
    std::vector<double> sample;
    for (long k = first; k <= last; k += 8) sample.push_back(hann[k]);
    const double floor_level = FLOOR_OVER_TYPICAL * kth_smallest(sample, sample.size() / 2);

    // Few bins pass the floor, so it is asked first; of those, a tone's
    // main lobe is a steady partial and any other local maximum may top a
    // broad one.
    std::vector<long> shaped;
    std::vector<long> tops;
    for (long k = first; k <= last; ++k) {
        const double m = hann[k];
        if (m < floor_level) continue;
        if (shaped_like_a_tone(hann.data(), k, quietest)) {
            shaped.push_back(k);
        } else if (m > hann[k - 1] && m >= hann[k + 1]) {
            // Strict on the left only, so two equal top bins count once: in 3, 5, 5, 2 the first 5
            // is taken.
            tops.push_back(k);
        }
    }

    const auto add = [&](double freq, double amplitude, bool broad) {
        const double cents = cents_between(freq, STANDARD_A4_HZ);
        // Splits the distance from A4 into a semitone and an offset of -50 to 50 cents: 1230 cents
        // are note 12 and +30, 1260 are note 13 and -40.
        const double note = std::round(cents / 100);
        peaks.push_back({cents - 100 * note, amplitude, int(note), freq, broad});
    };
    for (const long k : shaped) {
        // The search is held to the one bin, so each bin shaped like a tone gives at most one
        // partial.
        const std::optional<PeakEstimate> peak = refine_hann_peak(hann, n, k, k, bin_width);
        if (!peak || !(peak->freq > 0)) continue;
        add(peak->freq, peak->amplitude, false);
    }
    // Broad peaks: the highest bin of the span at half height, which must
    // fall off within BROAD_PARTIAL_CENTS.
    const long available = long(hann.size()) - 1;
    // The highest magnitude within `reach_bins` of a frequency, leaving out bin 0. A frequency
    // beyond the spectrum gives an empty range and 0, which the octave test can't accept.
    const auto loudest_near = [&](double freq, double reach_bins) {
        const long from = std::max(1L, long(std::floor(bins_in(freq, bin_width) - reach_bins)));
        const long to = std::min(available, long(std::ceil(bins_in(freq, bin_width) + reach_bins)));
        double loudest = 0;
        for (long j = from; j <= to; ++j) loudest = std::max(loudest, hann[j]);
        return loudest;
    };
    for (const long k : tops) {
        const double m = hann[k];
        // The span grows from the top while bins keep at least half its height. Equal bins are
        // walked through on the right but stop the walk on the left, so of two equal tops only the
        // left one survives the next test.
        long left = k;
        long right = k;
        while (left > 1 && hann[left - 1] >= m / 2 && hann[left - 1] < m) --left;
        while (right < available && hann[right + 1] >= m / 2 && hann[right + 1] <= m) ++right;
        if (hann[left - 1] >= m || hann[right + 1] > m) continue;  // a higher bin nearby reads it
        // Bin numbers stand in for frequencies, as only their ratio counts. A span of bins 100 to
        // 102 is measured from 99 to 103, about 69 cents.
        if (cents_between(double(right + 1), double(left - 1)) > BROAD_PARTIAL_CENTS) continue;
        double power = 0;
        double moment = 0;
        // The centre is the mean bin weighted by power: magnitudes 2, 4, 3 have powers 4, 16, 9,
        // which puts it 5/29, or 0.17 of a bin, above the middle one.
        for (long j = left; j <= right; ++j) {
            power += hann[j] * hann[j];
            moment += hann[j] * hann[j] * double(j);
        }
        const double centre = bin_hz(moment / power, bin_width);
        const double span = double(right - left + 1);
        const double octave_level = std::max(floor_level, m * OCTAVE_WITHIN);
        // A broad lump counts only with company an octave above or below. A span of fixed width in
        // cents covers twice the bins an octave up and half an octave down, so the search reach
        // scales likewise, with at least two bins.
        const bool has_octave = loudest_near(2 * centre, std::max(2.0, 2 * span)) >= octave_level ||
                                loudest_near(centre / 2, std::max(2.0, span / 2)) >= octave_level;
        if (!has_octave) continue;
        // A Hann-windowed sine puts 1.5 times its peak bin's power in its
        // main lobe: the amplitude of the sine with the span's power.
        add(centre, hann_sine_amplitude(std::sqrt(power / 1.5), n), true);
    }
}

// `weight` is the fine ring of offsets over all notes; `class_weight` holds 100 one-cent cells for
// each of 12 pitch classes, laid end to end; `note_weight` has one slot per semitone.
ConcertPitchEstimator::Offsets::Offsets() : weight(CELLS, 0.0), class_weight(12 * 100, 0.0), note_weight(NOTES, 0.0) {}

ConcertPitchEstimator::ConcertPitchEstimator() : note_weight_(NOTES, 0.0), note_moment_(NOTES, 0.0) {}

void ConcertPitchEstimator::add_frame(const std::vector<Partial>& partials) {
    // Counts steady partials before asking whether they are held, so estimate can tell a recording
    // with hardly any from one whose partials don't last.
    for (const Partial& partial : partials) steady_seen_ += partial.broad ? 0 : 1;
    for (const Partial& partial : partials) {
        // A steady partial is held by a steady one; a broad one by either.
        const bool held = std::any_of(last_frame_.begin(), last_frame_.end(), [&](const Partial& before) {
            return (partial.broad || !before.broad) && std::abs(cents_between(partial.freq, before.freq)) <= HELD_CENTS;
        });
        // Harmonics are looked for among all partials of this frame, held or not. The first frame
        // adds nothing, having none before it.
        if (held) add(partial, is_harmonic(partial, partials));
    }
    // Must follow the loop: set earlier, every partial would be held by itself.
    last_frame_ = partials;
}

bool ConcertPitchEstimator::is_harmonic(const Partial& partial, const std::vector<Partial>& frame) {
    return std::any_of(frame.begin(), frame.end(), [&](const Partial& lower) {
        if (!(lower.freq < partial.freq)) return false;
        const double multiple = std::round(partial.freq / lower.freq);
        const int k = int(multiple);
        // A multiple with a single bit set is 1, 2, 4 and so on. Others shift the offset: a 3rd
        // harmonic lies about 2 cents above a semitone of its note, a 5th about 14 below, which
        // would blur the cluster.
        if ((k & (k - 1)) == 0) return false;  // unisons and octaves keep the note's offset
        return k <= HIGHEST_HARMONIC && std::abs(cents_between(partial.freq, multiple * lower.freq)) <=
                                            (partial.broad || lower.broad ? BROAD_HARMONIC_CENTS : HARMONIC_CENTS);
    });
}

void ConcertPitchEstimator::add(Offsets& offsets, const Partial& peak) {
    offsets.sum += peak.amplitude;
    offsets.squared_sum += peak.amplitude * peak.amplitude;
    // Offsets -50 and +50 are the same place on the ring: +50 gives cell 2000, which wraps to 0.
    offsets.weight[size_t(wrap_cell(long(std::floor((peak.cents + 50) / CELL_CENTS))))] += peak.amplitude;
    // Clamped rather than wrapped, since these cells belong to one pitch class: +50 stays in its
    // last cell, 99.
    const int cent = std::clamp(int(std::floor(peak.cents + 50)), 0, 99);
    offsets.class_weight[size_t(pitch_class_of(peak.note) * 100 + cent)] += peak.amplitude;
    // A4 sits in the middle slot, NOTES / 2; notes beyond either end are counted in the end slots.
    offsets.note_weight[size_t(std::clamp(peak.note + NOTES / 2, 0, NOTES - 1))] += peak.amplitude;
}

void ConcertPitchEstimator::add(const Partial& peak, bool harmonic) {
    // A single NaN or infinity would spoil the running sums for good, so such peaks are dropped
    // before anything is counted.
    if (!std::isfinite(peak.cents) || !(peak.amplitude > 0) || !std::isfinite(peak.amplitude)) return;
    // Harmonics stay out of `all_` and `broad_sum_` alike, so estimate compares the two on the
    // same peaks. `steady_` takes the steady harmonics as well.
    if (!harmonic) add(all_, peak);
    if (!harmonic && peak.broad) broad_sum_ += peak.amplitude;
    if (!peak.broad) {
        add(steady_, peak);
        ++steady_peaks_;
    }
    const int note = std::clamp(peak.note + NOTES / 2, 0, NOTES - 1);
    note_weight_[size_t(note)] += peak.amplitude;
    // Frequency weighted by amplitude; divided by the note's weight it gives the mean frequency
    // that distinct_notes_hz reports.
    note_moment_[size_t(note)] += peak.amplitude * peak.freq;
    ++peaks_;
}

// One frequency for each pitch class that holds a fair share of the total weight: that of its
// strongest note. Octaves of a note therefore count once.
std::vector<double> ConcertPitchEstimator::distinct_notes_hz() const {
    double total = 0;
    std::vector<double> class_total(12, 0.0);
    std::vector<int> strongest(12, -1);
    for (int note = 0; note < NOTES; ++note) {
        const double w = note_weight_[size_t(note)];
        // Empty notes are skipped, so a note chosen as strongest has weight and the division below
        // can't be by zero.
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

int ConcertPitchEstimator::agreeing_pitch_classes(const Offsets& offsets, const Cluster& cluster) {
    const double half_width = cluster.half_width_cells * CELL_CENTS;
    std::vector<double> agreeing(12, 0.0);
    double total = 0;
    for (int pitch_class = 0; pitch_class < 12; ++pitch_class) {
        for (int cent = 0; cent < 100; ++cent) {
            // Cell 0 covers -50 to -49, so its middle is -49.5. The distance goes the shorter way
            // round the ring: a cluster at +49 is 98.5 from there one way and 1.5 the other.
            double distance = std::abs(cent - 49.5 - cluster.cents);
            distance = std::min(distance, 100 - distance);
            if (distance > half_width) continue;
            agreeing[size_t(pitch_class)] += offsets.class_weight[size_t(pitch_class * 100 + cent)];
        }
        total += agreeing[size_t(pitch_class)];
    }
    // The share is taken of the agreeing weight, not of everything heard. Without the test for w >
    // 0, twelve empty classes would each reach a share of nothing.
    return int(
        std::count_if(agreeing.begin(), agreeing.end(), [&](double w) { return w > 0 && w >= FAIR_SHARE * total; }));
}

// Finds the cell whose surrounding window holds the most weight by sliding a running sum round the
// ring. The first of equal windows wins, and an empty histogram gives cell 0.
int ConcertPitchEstimator::densest_cells(const Offsets& offsets, int half_width) {
    int densest = 0;
    double best = -1;
    double window = 0;
    for (int d = -half_width; d <= half_width; ++d) window += offsets.weight[size_t(wrap_cell(d))];
    for (int cell = 0; cell < CELLS; ++cell) {
        if (window > best) {
            best = window;
            densest = cell;
        }
        // Moving on by one cell takes in the next on the right and lets go of the leftmost,
        // instead of summing the window anew each time.
        window += offsets.weight[size_t(wrap_cell(cell + half_width + 1))] -
                  offsets.weight[size_t(wrap_cell(cell - half_width))];
    }
    return densest;
}

ConcertPitchEstimator::Cluster ConcertPitchEstimator::cluster_around(const Offsets& offsets, int cell, int half_width) {
    Cluster cluster;
    cluster.centre_cell = cell;
    cluster.half_width_cells = half_width;
    double moment = 0;
    // Positions are measured from the centre cell, so a cluster lying across the seam at ±50 cents
    // still has a proper mean and spread.
    for (int d = -half_width; d <= half_width; ++d) {
        const double w = offsets.weight[size_t(wrap_cell(cell + d))];
        cluster.weight += w;
        moment += w * d * CELL_CENTS;
    }
    // An empty window is returned with weight 0, which settle and estimate both test for.
    if (!(cluster.weight > 0)) return cluster;
    const double mean = moment / cluster.weight;
    double variance = 0;
    for (int d = -half_width; d <= half_width; ++d) {
        const double offset = d * CELL_CENTS - mean;
        variance += offsets.weight[size_t(wrap_cell(cell + d))] * offset * offset;
    }
    cluster.spread_cents = std::sqrt(variance / cluster.weight);
    // From the middle of the centre cell: cell 1990 is 49.525 cents, and with a mean of +2 that is
    // 51.525, folded back to -48.475 below.
    cluster.cents = -50 + (cell + 0.5) * CELL_CENTS + mean;
    cluster.cents -= 100 * std::round(cluster.cents / 100);
    return cluster;
}

ConcertPitchEstimator::Cluster ConcertPitchEstimator::settle(const Offsets& offsets, Cluster cluster) {
    // Recentres the window on its own mean until the mean falls in the centre cell. The limit of
    // 20 steps ends a walk that would pass back and forth between cells.
    for (int step = 0; step < 20 && cluster.weight > 0; ++step) {
        const int centre = wrap_cell(long(std::floor((cluster.cents + 50) / CELL_CENTS)));
        if (centre == cluster.centre_cell) break;
        cluster = cluster_around(offsets, centre, cluster.half_width_cells);
    }
    return cluster;
}

// How many standard deviations the cluster's share lies above what evenly scattered offsets would
// put in its window. The sum must be positive, which estimate ensures by testing the cluster's
// weight first.
double ConcertPitchEstimator::cluster_z(const Offsets& offsets, const Cluster& cluster, bool by_notes) {
    const double random_share = 2 * cluster.half_width_cells * CELL_CENTS / 100;
    double squared_sum = 0;
    if (by_notes) {
        for (const double w : offsets.note_weight) squared_sum += w * w;
    } else {
        squared_sum = offsets.squared_sum;
    }
    // The number of equal weights that would vary as much: 25 equal ones count as 25, one that
    // outweighs the rest as about 1. With 25, a window of 10 cents each way (share 0.2) and 0.6 of
    // the weight inside, z is 0.4 / 0.08 = 5.
    const double weighted_count = offsets.sum * offsets.sum / squared_sum;
    return (cluster.weight / offsets.sum - random_share) /
           std::sqrt(random_share * (1 - random_share) / weighted_count);
}

void name_held_notes(NoConcertPitch& why, std::vector<double>& notes_hz, const std::vector<HeldNote>& held) {
    // Partials that are all the held notes' own say no more than the notes.
    const auto of_held_notes = [&](double hz) {
        for (const HeldNote& note : held) {
            const double multiple = std::round(hz / note.freq_hz);
            if (multiple >= 1 && multiple <= 16 &&
                std::abs(cents_between(hz, multiple * note.freq_hz)) <= partial_swing_cents(note)) {
                return true;
            }
        }
        return false;
    };
    // An empty `notes_hz` also counts as saying little, since all_of holds for an empty range.
    const bool partials_say_little = why == NoConcertPitch::few_partials || why == NoConcertPitch::only_noise ||
                                     std::all_of(notes_hz.begin(), notes_hz.end(), of_held_notes);
    if (!partials_say_little) return;
    std::vector<double> named;
    std::vector<bool> seen(12, false);
    for (const HeldNote& note : held) {
        const double hz = note.freq_hz;
        const int pitch_class = pitch_class_of(nearest_semitone(hz, STANDARD_A4_HZ));
        // Octaves of a held note add nothing to a tuning, so the first of each pitch class stands
        // for it.
        if (seen[size_t(pitch_class)]) continue;
        seen[size_t(pitch_class)] = true;
        named.push_back(hz);
    }
    // With no held notes, or enough of them, "few notes" wouldn't be true, so reason and notes
    // stay as they were.
    if (named.empty() || named.size() >= size_t(ConcertPitchEstimator::MIN_PITCH_CLASSES)) return;
    std::sort(named.begin(), named.end());
    why = NoConcertPitch::few_notes;
    notes_hz = std::move(named);
}

std::optional<ConcertPitch> ConcertPitchEstimator::estimate(NoConcertPitch* why) const {
    // `why` may be null, and is written only when no pitch is found.
    const auto none = [why](NoConcertPitch reason) {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Without steady partials enough, only an ensemble's spread tells a
    // tuning; noise that holds no note is what the steady partials say.
    const NoConcertPitch without_steady =
        steady_seen_ < MIN_PARTIALS ? NoConcertPitch::few_partials : NoConcertPitch::only_noise;
    if (peaks_ < MIN_PARTIALS) return none(without_steady);
    const Offsets* offsets = &steady_;
    Cluster cluster;
    // Broad partials that carry enough of the weight mean an ensemble: its offsets scatter, so the
    // mode is sought 10 cents each way, then widened to 25 and settled. Steady partials are
    // sharper: a mode of 3 cents each way is widened to 10 and left where it is.
    if (broad_sum_ >= ENSEMBLE_SHARE * all_.sum) {
        offsets = &all_;
        cluster =
            settle(all_, cluster_around(all_, densest_cells(all_, AGREE_HALF_WIDTH_CELLS), WIDE_HALF_WIDTH_CELLS));
    } else if (steady_peaks_ >= MIN_PARTIALS) {
        cluster = cluster_around(steady_, densest_cells(steady_, MODE_HALF_WIDTH_CELLS), AGREE_HALF_WIDTH_CELLS);
    } else {
        return none(without_steady);
    }
    // With too few steady partials to judge by, the later failures are reported as that lack
    // instead.
    const auto reason = [&](NoConcertPitch why_not) {
        return none(steady_peaks_ < MIN_PARTIALS ? without_steady : why_not);
    };
    // One or two notes tell no tuning, whatever else holds.
    const bool few_notes = distinct_notes_hz().size() < size_t(MIN_PITCH_CLASSES);
    // An ensemble passes on even with few notes, since its cluster is tested first; the reason
    // then comes out below.
    if (few_notes && offsets == &steady_) return reason(NoConcertPitch::few_notes);
    // The lumps one voice's wide vibrato spreads its harmonics into come
    // back frame after frame at offsets of their own: an ensemble's notes
    // put more of their weight near one tuning than those do.
    const bool too_loose = offsets == &all_ && cluster.weight < WIDE_MIN_SHARE * all_.sum;
    // Steady partials that sound on (a gong's, a bowl's) would count again
    // in every frame: there each note counts once, by its weight.
    if (!(cluster.weight > 0) || too_loose || cluster_z(*offsets, cluster, offsets == &steady_) < MIN_CLUSTER_Z) {
        return reason(NoConcertPitch::no_cluster);
    }
    if (agreeing_pitch_classes(*offsets, cluster) < MIN_PITCH_CLASSES) {
        return reason(few_notes ? NoConcertPitch::few_notes : NoConcertPitch::no_agreement);
    }
    ConcertPitch pitch{freq_at_cents(STANDARD_A4_HZ, cluster.cents), cluster.spread_cents, peaks_, std::nullopt};
    // `nearest_hz` is set only within 2 cents, while `standard_hz` is the closest reference at any
    // distance, the first one being taken to start with. An A4 of 441 Hz lies 35.7, 3.9 and -11.7
    // cents from the three, so its standard is 440 and `nearest_hz` stays absent.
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
