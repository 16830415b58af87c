/*
 * Picks the one frequency the tuner shows and words it as a band offset, a note and a line for the
 * pitch track. A held note takes precedence over the steady tones, and the reading keeps that
 * note, which is how tuner_source() tells the two apart.
 */
#include "core/live/tuner_texts.h"

#include <algorithm>

#include "core/tones/named_band.h"
#include "core/util/number_format.h"

namespace orvelune {

std::optional<TunerReading> tuner_reading(const LiveTones& tones) {
    std::optional<HeldNote> note = tones.held_note();
    double freq = 0;
    if (note) {
        freq = note->freq_hz;
    } else {
        const std::vector<LiveTone> steady = tones.tones();
        if (steady.empty()) return std::nullopt;
        // The tones come loudest first, so the front one is the loudest.
        freq = steady.front().freq_hz;
    }
    return TunerReading{freq, note, nearest_named_band(freq)};
}

const char* tuner_source(const TunerReading& reading) {
    return reading.note ? "held note" : "steady tone";
}

std::string tuner_band_text(const TunerReading& reading) {
    if (!reading.band) return "no band";
    const std::string& label = reading.band->band->label;
    // A label that already starts with its frequency is used alone, so the number isn't said
    // twice; otherwise the frequency leads and the label follows in brackets.
    const std::string named = label_begins_with_named_hz(*reading.band->band)
                                  ? label
                                  : format_fewest_decimals(reading.band->named_hz) + " Hz (" + label + ")";
    return cents_text(reading.band->cents) + " from " + named;
}

std::string tuner_note_text(const TunerReading& reading, double a4_hz) {
    return note_text(reading.freq_hz, a4_hz) + " (A4 = " + format_fixed(a4_hz, 2) + " Hz)";
}

// A time slightly ahead of now reads as 0.0 s ago. The band's value serves as an index into
// CHAKRA_FREQUENCY_BANDS, so the two must keep the same order.
std::string pitch_track_readout(double seconds_ago, double freq_hz, double a4_hz) {
    const std::optional<ToneBand> band = tone_band(freq_hz);
    return format_fixed(std::max(0.0, seconds_ago), 1) + " s ago \xC2\xB7 " + format_fixed(freq_hz, 2) +
           " Hz \xC2\xB7 " + note_text(freq_hz, a4_hz) + " \xC2\xB7 " +
           (band ? CHAKRA_FREQUENCY_BANDS[size_t(band->band)].label : std::string("no band"));
}

}  // namespace orvelune
