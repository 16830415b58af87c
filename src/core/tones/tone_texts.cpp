/*
 * Turns frequencies and cent offsets into display texts for peaks and notes; names and frequencies
 * of notes both count semitones from A4, so nearest_note gets both from one number.
 */
#include "core/tones/tone_texts.h"

#include <cmath>

#include "core/tones/named_band.h"
#include "core/tones/pitch.h"
#include "core/util/number_format.h"

namespace orvelune {

std::string cents_text(double cents) {
    // An offset of -0.04 rounds to zero and so takes the plus; std::abs below keeps a minus from
    // appearing twice.
    const bool below = cents < 0 && round_to_decimals(cents, 1) != 0.0;
    return std::string(below ? "-" : "+") + format_fixed(std::abs(cents), 1) + " \xC2\xA2";
}

std::string peak_text(double freq, const std::vector<FrequencyBand>& bands) {
    std::string text = "Peak " + format_fixed(freq, 2) + " Hz";
    const std::optional<NamedBandOffset> nearest = nearest_named_band(freq, bands);
    if (!nearest) return text;

    text += " \xC2\xB7 " + cents_text(nearest->cents) + " from ";

    const std::string& label = nearest->band->label;
    if (label_begins_with_named_hz(*nearest->band)) return text + label;
    return text + format_fewest_decimals(nearest->named_hz) + " Hz (" + label + ")";
}

std::string note_name(int semitones) {
    static const char* const NAMES[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int midi = 69 + semitones;  // A4 is MIDI note 69
    // Integer division truncates toward zero, so negative numbers are shifted to round down: MIDI
    // -1 gives (-1 - 11) / 12 - 1 = -2 and name index 11, "B-2".
    const int octave = (midi >= 0 ? midi / 12 : (midi - 11) / 12) - 1;
    return NAMES[((midi % 12) + 12) % 12] + std::to_string(octave);
}

double note_freq(int semitones, double a4_hz) {
    return freq_at_cents(a4_hz, 100.0 * semitones);
}

NearestNote nearest_note(double freq, double a4_hz) {
    const int semitones = nearest_semitone(freq, a4_hz);
    return {note_name(semitones), cents_between(freq, note_freq(semitones, a4_hz))};
}

}  // namespace orvelune
