/*
 * Follows steady tones, held notes and the concert pitch through sound that arrives frame by
 * frame. add_frame joins spectral peaks into tracks and renews the pitch estimate, while add_sound
 * feeds raw samples to the pitch tracker and sets the note held now. The two share state:
 * add_sound reads the moving-pitch flag left by the latest add_frame, so a frame's magnitudes go
 * in before its samples. The note found in turn shapes the next pitch estimate and hides its own
 * partials from the tone list. Once stop has set past_, both return at once and the last answers
 * stay until clear.
 */
#include "core/live/live_tones.h"

#include <algorithm>
#include <cmath>

#include "core/detection/config.h"
#include "core/tones/band_summary.h"
#include "core/tones/tone_texts.h"
#include "core/util/medians.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

// How many of a tone's latest peaks its frequency and level are read from.
constexpr size_t RECENT_PEAKS = 8;

// Works on a copy because median_of reorders its input, and the deque must stay in order of
// arrival. The values must not be empty; a track gets its first peak as soon as it is made.
double median_of_recent(const std::deque<double>& values) {
    std::vector<double> copy(values.begin(), values.end());
    return median_of(copy);
}

}  // namespace

void LiveTones::add_frame(const std::vector<double>& hann, size_t n, double bin_width, double seconds) {
    if (!past_.empty()) return;
    moving_pitch_ = frame_has_moving_pitch(hann, n, bin_width);
    half_bin_ = bin_width / 2;
    find_tone_peaks(hann, n, bin_width, peaks_);
    for (Track& track : tracks_) track.heard_now = false;
    for (const TonePeak& peak : peaks_) {
        Track* nearest = nullptr;
        for (Track& track : tracks_) {
            const double distance = std::abs(track.freqs.back() - peak.freq);
            // heard_now marks a track already taken in this frame, so two peaks cannot join the
            // same one. Distance is measured from the track's latest peak, not its median, so a
            // slowly drifting tone is followed: with 2 Hz bins each step may be up to 1 Hz.
            if (!track.heard_now && distance <= half_bin_ &&
                (!nearest || distance < std::abs(nearest->freqs.back() - peak.freq))) {
                nearest = &track;
            }
        }
        if (!nearest) {
            // now_s_ is advanced only after the tracks are updated, so a new track begins at the
            // start of this frame and its length includes it. The pointer is taken after
            // push_back, which may move the vector.
            tracks_.push_back(Track{{}, {}, now_s_});
            nearest = &tracks_.back();
        }
        nearest->freqs.push_back(peak.freq);
        nearest->amplitudes.push_back(peak.amplitude);
        if (nearest->freqs.size() > RECENT_PEAKS) {
            nearest->freqs.pop_front();
            nearest->amplitudes.pop_front();
        }
        nearest->heard_now = true;
    }
    for (Track& track : tracks_) {
        if (track.heard_now) {
            ++track.frames_in_row;
            track.missed_in_row = 0;
        } else {
            // frames_in_row is left as it is on a miss, so a held tone stays listed through one
            // missed frame. A second miss in a row (2 > MISSED_FRAMES) drops it, while a track
            // with only 2 frames goes at its first miss.
            ++track.missed_in_row;
        }
    }
    // A tone that was never held, or has been gone too long, is forgotten.
    tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                                 [](const Track& track) {
                                     return track.missed_in_row > MISSED_FRAMES ||
                                            (track.missed_in_row > 0 && track.frames_in_row < HELD_FRAMES);
                                 }),
                  tracks_.end());
    now_s_ += seconds;

    PitchFrame frame{{}, seconds};
    find_partials(hann, n, bin_width, frame.partials);
    pitch_frames_.push_back(std::move(frame));
    pitch_seconds_ += seconds;
    // A frame leaves only if the rest still covers PITCH_SECONDS: with 0.5 s frames, 30.5 s
    // shrinks to 30 s, but 30 s stays. The small tolerance absorbs rounding in the running sum,
    // and the newest frame is kept however long it is.
    while (pitch_frames_.size() > 1 && pitch_seconds_ - pitch_frames_.front().seconds >= PITCH_SECONDS - 1e-9) {
        pitch_seconds_ -= pitch_frames_.front().seconds;
        pitch_frames_.pop_front();
    }
    estimate_concert_pitch();
}

// Once a frame, for everyone who reads it until the next.
void LiveTones::estimate_concert_pitch() {
    // Built anew from the whole window each time, so frames that have left it no longer count.
    ConcertPitchEstimator estimator;
    for (const PitchFrame& frame : pitch_frames_) estimator.add_frame(frame.partials);
    distinct_notes_ = estimator.distinct_notes_hz();
    no_pitch_ = NoConcertPitch::few_partials;
    pitch_ = estimator.estimate(&no_pitch_);
    if (pitch_) return;
    // Without a pitch, the reason and the distinct notes are handed on together with the held
    // notes that ended within the window and the one held now.
    std::vector<HeldNote> held;
    for (const HeldNote& note : held_notes_.notes()) {
        if (note.end_s >= heard_s() - PITCH_SECONDS) held.push_back(note);
    }
    if (held_) held.push_back(*held_);
    name_held_notes(no_pitch_, distinct_notes_, held);
}

void LiveTones::add_sound(const std::vector<int16_t>& samples) {
    if (!past_.empty()) return;
    const size_t preroll = pitch_span_samples();
    std::vector<int16_t>& sound = sound_;
    // The tracker gets the end of the earlier sound in front of the new samples, so that its pitch
    // spans can reach back across the frame border.
    sound.assign(sound_before_.begin(), sound_before_.end());
    sound.insert(sound.end(), samples.begin(), samples.end());
    points_.clear();
    // Positions count samples from the beginning of the sound: after 48000 samples with 2000 kept,
    // the buffer starts at 46000.
    pitch_track_->track(sound.data(), sound.size(), sound_samples_ - int64_t(sound_before_.size()), sound_samples_,
                        points_, [this](int64_t) { return moving_pitch_; });
    for (const PitchPoint& point : points_) {
        held_notes_.add(point);
        track_.push_back(point);
    }
    // sound_samples_ does not count this block yet, so its length is added to get the time at its
    // end.
    while (!track_.empty() &&
           track_.front().time_s < double(sound_samples_ + int64_t(samples.size())) / SAMPLE_RATE - TRACK_SECONDS) {
        track_.pop_front();
    }
    held_ = held_notes_.current();
    sound_samples_ += int64_t(samples.size());
    // Early on there may be less sound than the preroll asks for; then all of it is kept.
    const size_t keep = std::min(preroll, sound.size());
    sound_before_.assign(sound.end() - ptrdiff_t(keep), sound.end());
}

// Assigning a fresh object also replaces the shared pitch tracker and empties past_, so listening
// can begin again.
void LiveTones::clear() {
    *this = LiveTones();
}

// A second call changes nothing, so the first wording stays. `when` must not be empty, since an
// empty past_ means still listening.
void LiveTones::stop(const std::string& when) {
    if (!past_.empty()) return;
    past_tones_ = tones_now();
    past_ = when;
}

std::vector<LiveTone> LiveTones::tones() const {
    return past_.empty() ? tones_now() : past_tones_;
}

std::vector<LiveTone> LiveTones::tones_now() const {
    std::vector<LiveTone> held;
    for (const Track& track : tracks_) {
        if (track.frames_in_row < HELD_FRAMES) continue;
        const double freq = median_of_recent(track.freqs);
        held.push_back({freq, tone_band(freq), now_s_ - track.began_s, median_of_recent(track.amplitudes)});
    }
    // A partial of the note held now or of a lower tone is that sound's.
    std::vector<double> fundamentals;
    std::vector<LiveTone> own;
    // Rising order matters: a tone can only be recognised as a partial of a lower one if that one
    // is already among the fundamentals.
    std::sort(held.begin(), held.end(), [](const LiveTone& a, const LiveTone& b) { return a.freq_hz < b.freq_hz; });
    const std::vector<double> note = held_ ? std::vector<double>{held_->freq_hz} : std::vector<double>{};
    for (const LiveTone& tone : held) {
        if (partial_of(tone.freq_hz, note, fundamentals)) continue;
        fundamentals.push_back(tone.freq_hz);
        own.push_back(tone);
    }
    std::stable_sort(own.begin(), own.end(), [](const LiveTone& a, const LiveTone& b) {
        // Equal amplitudes fall back to the lower frequency, so the order does not flicker between
        // calls.
        return a.amplitude != b.amplitude ? a.amplitude > b.amplitude : a.freq_hz < b.freq_hz;
    });
    return own;
}

std::optional<ConcertPitch> LiveTones::concert_pitch(NoConcertPitch* why, std::vector<double>* notes) const {
    // The reason is written only when there is no pitch; the notes are written in either case.
    if (why && !pitch_) *why = no_pitch_;
    if (notes) *notes = distinct_notes_;
    return pitch_;
}

std::string live_tone_text(const LiveTone& tone) {
    std::string text = format_fixed(tone.freq_hz, 2) + " Hz \xC2\xB7 ";
    if (tone.band) {
        text += tone_band_text(*tone.band, " \xC2\xB7 ");
    } else {
        text += "no band";
    }
    // Whole seconds are cut, not rounded: 4.9 s reads as 4 s.
    return text + " \xC2\xB7 " + format_fixed(std::floor(tone.seconds), 0) + " s";
}

std::string live_held_note_text(const std::optional<HeldNote>& note) {
    if (!note) return "none";
    std::string text = format_fixed(note->freq_hz, 1) + " Hz \xC2\xB7 ";
    if (note->band) {
        text += tone_band_text(*note->band, " \xC2\xB7 ");
    } else {
        text += note_text(note->freq_hz);
    }
    return text + " \xC2\xB7 " + vibrato_text(*note) + " \xC2\xB7 " + format_fixed(std::floor(note->seconds()), 0) +
           " s";
}

std::string with_past(const std::string& text, const std::string& past) {
    return past.empty() ? text : text + " (" + past + ")";
}

std::string live_tones_text(const std::vector<LiveTone>& tones) {
    if (tones.empty()) return "none";
    std::string text;
    for (const LiveTone& tone : tones) text += (text.empty() ? "" : "\n") + live_tone_text(tone);
    return text;
}

}  // namespace orvelune
