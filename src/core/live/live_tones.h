#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/tones/concert_pitch.h"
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
    // Forgets everything heard.
    void clear();

    // The tones held now, the loudest first.
    std::vector<LiveTone> tones() const;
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

    double now_s_ = 0.0;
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

}  // namespace orvelune
