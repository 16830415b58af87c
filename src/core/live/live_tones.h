#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/tones/concert_pitch.h"
#include "core/tones/held_notes.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// A tone the live sound holds now.
struct LiveTone {
    double freq_hz;  // median of its recent peaks
    std::optional<ToneBand> band;
    double seconds;    // since it began
    double amplitude;  // median of its recent peaks, of the sine in sample units
};

// What the live window tells of the sound as it comes, by the rules that
// recordings are told by: the steady tones of the last seconds (peaks shaped
// like a tone that stand clear of the sound around them, held over
// consecutive frames) and the concert pitch of the last half minute.
class LiveTones {
public:
    // A tone lists once heard in this many frames in a row ...
    static constexpr int HELD_FRAMES = 3;
    // ... and leaves once missed in more than this many in a row.
    static constexpr int MISSED_FRAMES = 1;
    // The concert pitch reads this much of the latest sound.
    static constexpr double PITCH_SECONDS = 30.0;

    // One frame's Hann-windowed magnitudes (bins 0 .. n/2, filled at least
    // to hann_bins_for_tones(n, bin_width)); the frame lasts `seconds`.
    void add_frame(const std::vector<double>& hann, size_t n, double bin_width, double seconds);
    // The frame's sound (consecutive frames follow each other), for the
    // pitch track that held notes are read from.
    void add_sound(const std::vector<int16_t>& samples);
    // Forgets everything heard.
    void clear();
    // Listening has stopped: what was told stays, marked as past by
    // `when` ("at 14:03:27, before Stop"), and nothing more is taken in,
    // until clear().
    void stop(const std::string& when);
    // Empty while listening; how the answers shown are past otherwise.
    const std::string& past() const { return past_; }

    // The tones held now, the loudest first; partials of the note held now
    // or of a lower tone are left out.
    std::vector<LiveTone> tones() const;
    // The note the pitch track holds now, once held MIN_NOTE_SECONDS.
    const std::optional<HeldNote>& held_note() const { return held_; }
    // The pitch track of the last TRACK_SECONDS, times in seconds since the
    // sound began (unread points with frequency 0), and that time now.
    static constexpr double TRACK_SECONDS = 30.0;
    const std::deque<PitchPoint>& recent_track() const { return track_; }
    double heard_s() const { return double(sound_samples_) / SAMPLE_RATE; }
    std::optional<ConcertPitch> concert_pitch(NoConcertPitch* why = nullptr,
                                              std::vector<double>* notes = nullptr) const;
    // The peaks of the latest frame shaped like a tone and standing clear of
    // the sound around them, in rising frequency.
    const std::vector<TonePeak>& latest_peaks() const { return peaks_; }
    // How much sound the concert pitch reads now.
    double concert_pitch_seconds() const { return pitch_seconds_; }

private:
    struct Track {
        std::deque<double> freqs;
        std::deque<double> amplitudes;
        double began_s;
        int frames_in_row = 0;
        int missed_in_row = 0;
        bool heard_now = false;
    };
    struct PitchFrame {
        std::vector<Partial> partials;
        double seconds;
    };

    void estimate_concert_pitch();

    std::vector<LiveTone> tones_now() const;

    double now_s_ = 0.0;
    std::string past_;
    std::vector<LiveTone> past_tones_;
    std::shared_ptr<PitchTracker> pitch_track_ = std::make_shared<PitchTracker>();
    std::vector<int16_t> sound_before_;
    std::vector<int16_t> sound_;  // sound_before_ and the frame, kept to spare a copy's allocation each frame
    int64_t sound_samples_ = 0;
    std::vector<PitchPoint> points_;
    std::deque<PitchPoint> track_;
    HeldNoteFinder held_notes_;
    std::optional<HeldNote> held_;
    bool moving_pitch_ = false;  // whether the latest frame holds a moving pitch
    double half_bin_ = 0.0;
    std::vector<Track> tracks_;
    std::deque<PitchFrame> pitch_frames_;
    double pitch_seconds_ = 0.0;
    std::vector<TonePeak> peaks_;
    std::optional<ConcertPitch> pitch_;
    NoConcertPitch no_pitch_ = NoConcertPitch::few_partials;
    std::vector<double> distinct_notes_;
};

// "528.00 Hz · 528 Hz – Solar Plexus Chakra (3rd) · at frequency (+0.0 ¢) · 4 s",
// "639.00 Hz · no band · 12 s".
std::string live_tone_text(const LiveTone& tone);
// One tone a line; "none" when none is held.
std::string live_tones_text(const std::vector<LiveTone>& tones);
// "527.8 Hz · 528 Hz – Solar Plexus Chakra (3rd) · at frequency (-0.6 ¢) ·
// vibrato ±40 ¢ at 5.8 Hz · 6 s", "none".
std::string live_held_note_text(const std::optional<HeldNote>& note);
// A readout's text, with "(at 14:03:27, before Stop)" after it once past.
std::string with_past(const std::string& text, const std::string& past);

}  // namespace orvelune
