#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/tones/pitch.h"
#include "core/tones/pitch_track.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// A note is held this long at the least ...
inline constexpr double MIN_NOTE_SECONDS = 0.5;
// ... while the track's centre over a vibrato's cycle stays within this of
// the note's centre (so the note keeps within a semitone), and each point
// within NOTE_REACH_CENTS (wide vibrato swings that far).
inline constexpr double NOTE_DRIFT_CENTS = 50.0;
inline constexpr double NOTE_REACH_CENTS = 150.0;
// Vibrato narrower than this is only the wobble of a held voice; slower
// than this, a drift.
inline constexpr double MIN_VIBRATO_CENTS = 8.0;
inline constexpr double MIN_VIBRATO_HZ = 2.0;

// A stretch of a pitch track that holds one note.
struct HeldNote {
    double freq_hz;  // the centre of its vibrato: the track's mean in cents
    double start_s;
    double end_s;
    // How far the vibrato swings either side of the centre and how often it
    // swings; both 0 where the note holds still.
    double vibrato_cents = 0.0;
    double vibrato_hz = 0.0;
    std::optional<ToneBand> band;

    double seconds() const { return end_s - start_s; }
};

// Cuts a pitch track, point by point in time order, into held notes.
class HeldNoteFinder {
public:
    void add(const PitchPoint& point);
    // Ends the note under way, as the end of the sound does.
    void finish();
    void clear();

    // The notes ended so far, in time order.
    const std::vector<HeldNote>& notes() const { return notes_; }
    // The note under way, once it has been held MIN_NOTE_SECONDS.
    std::optional<HeldNote> current() const;

private:
    struct Point {
        double time_s;
        double cents;  // from A4 = 440 Hz
    };
    void split(double before);
    void close();

    std::vector<Point> note_;
    double sum_cents_ = 0.0;
    int missed_ = 0;
    std::vector<HeldNote> notes_;
};

// Keeps the points of `track` (in time order) that belong to `notes`: within
// a note's time and NOTE_REACH_CENTS of its centre.
void keep_points_of_notes(std::vector<PitchPoint>& track, const std::vector<HeldNote>& notes);

// The note that points make, with its centre, vibrato and band.
HeldNote held_note_of(const std::vector<double>& times_s, const std::vector<double>& cents_from_a440);

// The frequency `freq_hz` is a partial of: the lowest of `fundamentals`
// (held notes' or steady tones' frequencies) with a whole multiple from 2 to
// 16 within `cents` of it, and which multiple. Absent where none has.
struct HarmonicOf {
    double fundamental_hz;
    int multiple;
};
std::optional<HarmonicOf> harmonic_of(double freq_hz, const std::vector<double>& fundamentals, double cents);

// A steady tone within this of a whole multiple of a held note sounding at
// the same time, or within STEADY_HARMONIC_CENTS of one of a lower steady
// tone, is that sound's partial.
inline constexpr double NOTE_HARMONIC_CENTS = 25.0;
inline constexpr double STEADY_HARMONIC_CENTS = 3.0;

// How far a held note's partials stray either side of their whole
// multiples: its vibrato, and the wander around it.
inline double partial_swing_cents(const HeldNote& note) {
    return note.vibrato_cents + NOTE_HARMONIC_CENTS;
}

// Whether `note` sounds during the frames `first_frame` .. `last_frame` (of
// FRAME_SECONDS from the start).
bool sounds_during_frames(const HeldNote& note, int64_t first_frame, int64_t last_frame);

// The sound `freq_hz` is a partial of: a held note sounding with it (within
// NOTE_HARMONIC_CENTS) or else a lower steady tone (STEADY_HARMONIC_CENTS).
std::optional<HarmonicOf> partial_of(double freq_hz, const std::vector<double>& notes_hz,
                                     const std::vector<double>& lower_tones_hz);

// Takes the partials of held notes and of lower steady tones out of `tones`
// (frames of FRAME_SECONDS from the start), and returns them with the sound
// they belong to.
std::vector<std::pair<SteadyTone, HarmonicOf>> take_out_harmonics(std::vector<SteadyTone>& tones,
                                                                  const std::vector<HeldNote>& notes);

// "2nd harmonic of 136.3 Hz", "3rd harmonic of 136.3 Hz".
std::string harmonic_text(const HarmonicOf& harmonic);

// "527.80 Hz", the note name ("C5 +13.7 ¢") from A4 = `a4_hz`.
std::string note_text(double freq_hz, double a4_hz = STANDARD_A4_HZ);
// "vibrato ±40 ¢ at 5.8 Hz", or "no vibrato".
std::string vibrato_text(const HeldNote& note);

}  // namespace orvelune
