/*
 * Pins the exact wording of the live tuner's readouts, so a change in rounding, separators or note
 * naming shows up here.
 */
#include "core/live/tuner_texts.h"

#include <gtest/gtest.h>

namespace orvelune {
namespace {

TEST(TunerTexts, ReadoutsNameTimeFrequencyNoteAndBand) {
    EXPECT_EQ(pitch_track_readout(12.345, 527.9, 440.0),
              "12.3 s ago \xC2\xB7 527.90 Hz \xC2\xB7 C5 +15.3 \xC2\xA2 \xC2\xB7 528 Hz \xE2\x80\x93 Solar Plexus "
              "Chakra (3rd)");
    EXPECT_EQ(pitch_track_readout(0.0, 300.0, 432.0),
              "0.0 s ago \xC2\xB7 300.00 Hz \xC2\xB7 D#4 -31.3 \xC2\xA2 \xC2\xB7 no band");

    TunerReading reading{530.0, std::nullopt, nearest_named_band(530.0)};
    EXPECT_STREQ(tuner_source(reading), "steady tone");
    EXPECT_EQ(tuner_band_text(reading), "+6.5 \xC2\xA2 from 528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd)");
    // Against A4 = 432 Hz, 530 Hz lies 3.54 semitones up, so it rounds to C#5, four semitones up,
    // and reads 46 cents flat.
    EXPECT_EQ(tuner_note_text(reading, 432.0), "C#5 -46.0 \xC2\xA2 (A4 = 432.00 Hz)");
    EXPECT_FALSE(tuner_reading(LiveTones()).has_value());
}

}  // namespace
}  // namespace orvelune
