/*
 * Cuts a stream of pitch readings into stretches that hold one note, measures each stretch's
 * centre and vibrato, and then uses such notes to tell which steady tones are only harmonics. The
 * finder gathers points under a running sum of cents; a run of misses, a drift or the end of input
 * closes the note, and closing measures it and stores it if it lasted long enough. Points must
 * arrive in time order, and the last note joins the list only after finish(). The free functions
 * below work on finished notes and keep no state.
 */
#include "core/tones/held_notes.h"

#include <algorithm>
#include <cmath>

#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

// Missing points a note outlasts: a consonant, a breath's noise, a point
// read an octave off.
constexpr int MAX_MISSED_POINTS = 3;
// The track's centre over about one vibrato cycle (4 Hz and faster).
constexpr size_t DRIFT_POINTS = 11;

// Needs from < to, as an empty range would divide by zero.
double mean_of(const std::vector<double>& values, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += values[i];
    return sum / double(to - from);
}

}  // namespace

// Needs at least one point. The centre is averaged in cents, so equal swings up and down in pitch
// cancel, which a mean in Hz would not give.
HeldNote held_note_of(const std::vector<double>& times, const std::vector<double>& cents) {
    const size_t n = cents.size();
    const double centre = mean_of(cents, 0, n);
    // Each point stands for one hop of sound, so half a hop is added at both ends: k points in a
    // row last k hops.
    HeldNote note{freq_at_cents(STANDARD_A4_HZ, centre),
                  times.front() - PITCH_HOP_S / 2,
                  times.back() + PITCH_HOP_S / 2,
                  0.0,
                  0.0,
                  std::nullopt};
    note.band = tone_band(note.freq_hz);

    // The vibrato: the swing about the note's line (a slow drift is no
    // vibrato), its size from the swing's mean square (a sine's peak is
    // sqrt(2) times its RMS), its rate from how often it crosses the line
    // by half that size.
    const double mean_time = mean_of(times, 0, n);
    double slope_num = 0, slope_den = 0;
    for (size_t i = 0; i < n; ++i) {
        slope_num += (times[i] - mean_time) * (cents[i] - centre);
        slope_den += (times[i] - mean_time) * (times[i] - mean_time);
    }
    // A single point has no spread in time and so gets a flat line.
    const double slope = slope_den > 0 ? slope_num / slope_den : 0.0;
    std::vector<double> swing(n);
    double squares = 0;
    for (size_t i = 0; i < n; ++i) {
        swing[i] = cents[i] - centre - slope * (times[i] - mean_time);
        squares += swing[i] * swing[i];
    }
    // Swings with an RMS of 20 cents give an extent of about 28.
    const double extent = std::sqrt(2 * squares / double(n));
    if (extent < MIN_VIBRATO_CENTS) return note;
    // The rate from the swing's autocorrelation on the track's grid (a
    // missing point filled in from its neighbours): the first peak after it
    // falls below zero is one cycle.
    const size_t grid = size_t(std::lround((times.back() - times.front()) / PITCH_HOP_S)) + 1;
    std::vector<double> even(grid, 0.0);
    std::vector<bool> filled(grid, false);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = std::min(grid - 1, size_t(std::lround((times[i] - times.front()) / PITCH_HOP_S)));
        even[at] = swing[i];
        filled[at] = true;
    }
    for (size_t i = 1; i + 1 < grid; ++i) {
        if (!filled[i]) even[i] = (even[i - 1] + even[i + 1]) / 2;
    }
    // The lag stops at half the track, so a cycle shows only in a note about two cycles long. The
    // 2 extra lags leave room for a right-hand neighbour of a peak near the slowest rate.
    const size_t longest = std::min(grid / 2, size_t(1.0 / (MIN_VIBRATO_HZ * PITCH_HOP_S)) + 2);
    std::vector<double> correlation(longest + 1, 0.0);
    for (size_t lag = 0; lag <= longest; ++lag) {
        for (size_t i = 0; i + lag < grid; ++i) correlation[lag] += even[i] * even[i + lag];
        // Divided by the number of pairs, or longer lags would look weaker merely for overlapping
        // less.
        correlation[lag] /= double(grid - lag);
    }
    size_t lag = 1;
    while (lag < longest && correlation[lag] > 0) ++lag;
    while (lag < longest && correlation[lag + 1] <= correlation[lag]) ++lag;
    while (lag < longest && correlation[lag + 1] > correlation[lag]) ++lag;
    // A peak at the limit has no right neighbour to read, and one under 0.3 of the zero-lag value
    // is irregular wander. Both leave the vibrato fields at 0.
    if (lag >= longest || correlation[lag] < 0.3 * correlation[0]) return note;
    const double a = correlation[lag - 1], b = correlation[lag], c = correlation[lag + 1];
    const double curvature = a - 2 * b + c;
    // The top of a parabola through three lags: 0.6, 0.8 and 0.7 give a curvature of -0.3 and move
    // the peak 0.17 of a lag to the right.
    const double period = double(lag) + (curvature < 0 ? std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0);
    note.vibrato_cents = extent;
    note.vibrato_hz = 1.0 / (period * PITCH_HOP_S);
    return note;
}

// A point joins when it is voiced and near the running mean, not merely near the previous point.
// Anything else is a miss; the fourth in a row closes the note, and if voiced it starts the next
// one. The misses before it belong to no note.
void HeldNoteFinder::add(const PitchPoint& point) {
    const bool voiced =
        point.confidence >= VOICED_CONFIDENCE && point.freq_hz >= PITCH_LOW_HZ && point.freq_hz <= PITCH_HIGH_HZ;
    if (voiced) {
        const double cents = cents_between(point.freq_hz, STANDARD_A4_HZ);
        if (note_.empty() || std::abs(cents - sum_cents_ / double(note_.size())) <= NOTE_REACH_CENTS) {
            note_.push_back({point.time_s, cents});
            sum_cents_ += cents;
            missed_ = 0;
            // A note that moves on: the last cycle's centre has left the
            // centre of what came before it.
            if (note_.size() >= 2 * DRIFT_POINTS) {
                // Fifteen points at 0 cents followed by seven at 80 make the last eleven average
                // 50.9 against 0, which is the first moment the drift limit is passed.
                double recent = 0;
                for (size_t i = note_.size() - DRIFT_POINTS; i < note_.size(); ++i) recent += note_[i].cents;
                const double before = (sum_cents_ - recent) / double(note_.size() - DRIFT_POINTS);
                if (std::abs(recent / DRIFT_POINTS - before) > NOTE_DRIFT_CENTS) split(before);
            }
            return;
        }
    }
    if (++missed_ > MAX_MISSED_POINTS) {
        close();
        if (voiced) {
            note_.push_back({point.time_s, cents_between(point.freq_hz, STANDARD_A4_HZ)});
            sum_cents_ = note_.back().cents;
        }
    }
}

// The last DRIFT_POINTS points have moved on from `before`, the centre of
// the points ahead of them: the note ends where the points after it sit
// closest to a centre of their own, and a new one begins there.
void HeldNoteFinder::split(double before) {
    const size_t from = note_.size() - DRIFT_POINTS;
    size_t best = from;
    double least = -1;
    // Tries each cut by its squared error. With four points at 0 and seven at 80, the cut before
    // the first 80 gives no error. The new note gets at least one point, and a tie keeps the
    // earlier cut.
    for (size_t at = from; at < note_.size(); ++at) {
        double after = 0;
        for (size_t i = at; i < note_.size(); ++i) after += note_[i].cents;
        after /= double(note_.size() - at);
        double error = 0;
        for (size_t i = from; i < note_.size(); ++i) {
            const double centre = i < at ? before : after;
            error += (note_[i].cents - centre) * (note_[i].cents - centre);
        }
        if (least < 0 || error < least) {
            least = error;
            best = at;
        }
    }
    // Copied out first, because close() empties note_ and zeroes the sum, which is then rebuilt
    // from the copy.
    const std::vector<Point> next(note_.begin() + ptrdiff_t(best), note_.end());
    note_.resize(best);
    close();
    note_ = next;
    for (const Point& point : note_) sum_cents_ += point.cents;
}

std::optional<HeldNote> HeldNoteFinder::current() const {
    // The tiny allowance keeps rounding in the times from rejecting a note of exactly the minimum
    // length.
    if (note_.empty() || note_.back().time_s - note_.front().time_s + PITCH_HOP_S < MIN_NOTE_SECONDS - 1e-9) {
        return std::nullopt;
    }
    std::vector<double> times, cents;
    for (const Point& point : note_) {
        times.push_back(point.time_s);
        cents.push_back(point.cents);
    }
    return held_note_of(times, cents);
}

// A stretch too short to be a note is dropped without trace, and the state is reset either way, so
// calling this with no points is harmless.
void HeldNoteFinder::close() {
    if (std::optional<HeldNote> note = current()) notes_.push_back(*note);
    note_.clear();
    sum_cents_ = 0;
    missed_ = 0;
}

void HeldNoteFinder::finish() {
    close();
}

// Forgets the ended notes as well as the one under way.
void HeldNoteFinder::clear() {
    *this = HeldNoteFinder();
}

std::optional<HarmonicOf> harmonic_of(double freq_hz, const std::vector<double>& fundamentals, double cents) {
    std::optional<HarmonicOf> lowest;
    for (const double fundamental : fundamentals) {
        // Written as a negation so that NaN is skipped along with zero and negative values, before
        // the division.
        if (!(fundamental > 0) || fundamental >= freq_hz) continue;
        // The list may be in any order: for 660 Hz, 330 fits as the 2nd harmonic, but 220 replaces
        // it as the 3rd.
        if (lowest && fundamental >= lowest->fundamental_hz) continue;
        const int multiple = int(std::lround(freq_hz / fundamental));
        if (multiple < 2 || multiple > 16) continue;
        if (std::abs(cents_between(freq_hz, multiple * fundamental)) <= cents)
            lowest = HarmonicOf{fundamental, multiple};
    }
    return lowest;
}

// A held note wins even when a lower steady tone fits too.
std::optional<HarmonicOf> partial_of(double freq_hz, const std::vector<double>& notes_hz,
                                     const std::vector<double>& lower_tones_hz) {
    if (std::optional<HarmonicOf> of_note = harmonic_of(freq_hz, notes_hz, NOTE_HARMONIC_CENTS)) return of_note;
    return harmonic_of(freq_hz, lower_tones_hz, STEADY_HARMONIC_CENTS);
}

// Frame last_frame counts to its end, hence the + 1. A note that only touches the edge of the span
// does not sound in it.
bool sounds_during_frames(const HeldNote& note, int64_t first_frame, int64_t last_frame) {
    return note.start_s < double(last_frame + 1) * FRAME_SECONDS && note.end_s > double(first_frame) * FRAME_SECONDS;
}

std::vector<std::pair<SteadyTone, HarmonicOf>> take_out_harmonics(std::vector<SteadyTone>& tones,
                                                                  const std::vector<HeldNote>& notes) {
    std::vector<size_t> rising(tones.size());
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = i;
    // Lower tones must be judged first, since a tone is compared with the fundamentals found
    // before it. Sorting indices leaves `tones` itself in order.
    std::stable_sort(rising.begin(), rising.end(),
                     [&](size_t a, size_t b) { return tones[a].freq_hz < tones[b].freq_hz; });
    std::vector<std::optional<HarmonicOf>> of(tones.size());
    std::vector<double> fundamentals;
    for (const size_t i : rising) {
        const SteadyTone& tone = tones[i];
        std::vector<double> sounding;
        for (const HeldNote& note : notes) {
            if (sounds_during_frames(note, tone.first_frame, tone.last_frame)) sounding.push_back(note.freq_hz);
        }
        of[i] = partial_of(tone.freq_hz, sounding, fundamentals);
        // Only tones that are nobody's partial become fundamentals, so a harmonic is never named
        // as the source of another.
        if (!of[i]) fundamentals.push_back(tone.freq_hz);
    }
    std::vector<std::pair<SteadyTone, HarmonicOf>> harmonics;
    std::vector<SteadyTone> kept;
    // Walks the original order, so both lists keep the order of the input.
    for (size_t i = 0; i < tones.size(); ++i) {
        if (of[i]) {
            harmonics.emplace_back(tones[i], *of[i]);
        } else {
            kept.push_back(tones[i]);
        }
    }
    tones = std::move(kept);
    return harmonics;
}

// Walks points and notes together, so both must be in time order. Kept points are written over the
// front of the track, never ahead of the one being read.
void keep_points_of_notes(std::vector<PitchPoint>& track, const std::vector<HeldNote>& notes) {
    size_t kept = 0;
    size_t note = 0;
    for (const PitchPoint& point : track) {
        while (note < notes.size() && notes[note].end_s < point.time_s) ++note;
        if (note == notes.size()) break;
        if (point.time_s < notes[note].start_s) continue;
        // An unvoiced point with a frequency of 0 lies infinitely many cents away and is dropped
        // here.
        if (std::abs(cents_between(point.freq_hz, notes[note].freq_hz)) > NOTE_REACH_CENTS) continue;
        track[kept++] = point;
    }
    track.resize(kept);
}

std::string harmonic_text(const HarmonicOf& harmonic) {
    const int n = harmonic.multiple;
    // 11, 12 and 13 take "th" in spite of their last digit, so they are tested first.
    const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                         : n % 10 == 1                    ? "st"
                         : n % 10 == 2                    ? "nd"
                         : n % 10 == 3                    ? "rd"
                                                          : "th";
    return std::to_string(n) + suffix + " harmonic of " + format_fixed(harmonic.fundamental_hz, 1) + " Hz";
}

std::string note_text(double freq_hz, double a4_hz) {
    const NearestNote note = nearest_note(freq_hz, a4_hz);
    return note.name + " " + cents_text(note.cents);
}

// A size of 0 means held_note_of found the swing too narrow or without a clear cycle.
std::string vibrato_text(const HeldNote& note) {
    if (note.vibrato_cents <= 0) return "no vibrato";
    return "vibrato \xC2\xB1" + format_fixed(note.vibrato_cents, 0) + " \xC2\xA2 at " +
           format_fixed(note.vibrato_hz, 1) + " Hz";
}

}  // namespace orvelune
