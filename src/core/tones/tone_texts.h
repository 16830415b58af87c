#pragma once

#include <string>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// "+1.2 ¢", "-0.4 ¢"; an offset that rounds to zero reads "+0.0 ¢".
std::string cents_text(double cents);

// "Peak 528.31 Hz · +1.0 ¢ from 528 Hz – Solar Plexus Chakra (3rd)": a label
// that begins with "{centre} Hz" follows "from " directly, any other goes in
// brackets after the centre: "Peak 6.50 Hz · +138.6 ¢ from 6 Hz (Theta)". Cents that
// round to zero read "+0.0". Just "Peak 430.00 Hz" when no band has a centre.
std::string peak_text(double freq, const std::vector<FrequencyBand>& bands = CHAKRA_FREQUENCY_BANDS);

// The equal-tempered note nearest `freq` on the reference A4 = `a4_hz`, as
// name and octave ("A4", "C#5"), and the offset from it in cents.
struct NearestNote {
    std::string name;
    double cents;
};
NearestNote nearest_note(double freq, double a4_hz);
// The frequency of the note `semitones` from A4 = `a4_hz`, and its name.
double note_freq(int semitones, double a4_hz);
std::string note_name(int semitones);

}  // namespace orvelune
