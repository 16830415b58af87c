#pragma once

#include <optional>
#include <string>

#include "core/live/live_tones.h"
#include "core/tones/named_band.h"
#include "core/tones/tone_texts.h"

namespace orvelune {

// What the tuner shows: the note held now or, without one, the loudest
// steady tone, against the nearest band's named frequency.
struct TunerReading {
    double freq_hz;
    std::optional<HeldNote> note;  // absent for a steady tone
    std::optional<NamedBandOffset> band;
};
std::optional<TunerReading> tuner_reading(const LiveTones& tones);

// "held note", "steady tone".
const char* tuner_source(const TunerReading& reading);
// "+3.2 ¢ from 528 Hz – Solar Plexus Chakra (3rd)", "-12.0 ¢ from 6 Hz (Theta)".
std::string tuner_band_text(const TunerReading& reading);
// "C5 +13.7 ¢ (A4 = 440.00 Hz)": the nearest note of A4 = `a4_hz`.
std::string tuner_note_text(const TunerReading& reading, double a4_hz);

// What the pointer reads over the pitch track: "12.3 s ago · 527.90 Hz · C5
// +15.2 ¢ · 528 Hz – Solar Plexus Chakra (3rd)" (the band whose matching
// window holds the frequency, "no band" otherwise).
std::string pitch_track_readout(double seconds_ago, double freq_hz, double a4_hz);

}  // namespace orvelune
