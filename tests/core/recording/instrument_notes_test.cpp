// Sampled instruments and voices from a General MIDI sound font, as users'
// recordings hold them: a section or a choir holding a note is a held note
// near it, and a recording resampled from A4 = 440 to 432 Hz moves with it.
#include <gtest/gtest.h>

#include "core/recording/recording_analysis.h"
#include "core/tones/pitch.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "support/sound_font.h"

namespace orvelune {
namespace {

using testing::HeldKeys;
using testing::ScratchDir;
using testing::Sound;

constexpr int STRING_ENSEMBLE = 48;
constexpr int CHOIR_AAHS = 52;
constexpr int FLUTE = 73;
constexpr int C5 = 72;
constexpr int A4 = 69;

std::vector<HeldNote> notes_of(const ScratchDir& dir, const HeldKeys& keys, double tuning) {
    Sound sound{44100, 1, testing::sound_font_notes(keys, tuning)};
    const std::string path = (dir.path() / "instrument.wav").string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AnalysisOptions options;
    options.threads = 2;
    return analyze_recording(path, options).notes;
}

struct InstrumentCase {
    const char* what;
    HeldKeys keys;
    double freq_hz;  // of the key at A4 = 440 Hz
};

TEST(InstrumentNotes, ASectionAChoirAndAFluteHoldingANoteAreAHeldNoteThatMovesWithTheTuning) {
    const InstrumentCase cases[] = {
        {"a string section holding C5", {STRING_ENSEMBLE, {C5}, 5.0}, 523.25},
        {"a choir holding C5", {CHOIR_AAHS, {C5}, 5.0}, 523.25},
        {"a flute holding A4", {FLUTE, {A4}, 4.0}, 440.0},
    };
    ScratchDir dir;
    for (const InstrumentCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HeldNote> at_440 = notes_of(dir, c.keys, 1.0);
        ASSERT_EQ(at_440.size(), 1u);
        // The font's samples are tuned within a few cents of their keys; an
        // octave or a formant would be hundreds of cents away.
        EXPECT_NEAR(cents_between(at_440[0].freq_hz, c.freq_hz), 0.0, 15.0);
        EXPECT_GT(at_440[0].seconds(), c.keys.seconds - 0.3);

        const std::vector<HeldNote> at_432 = notes_of(dir, c.keys, 432.0 / 440.0);
        ASSERT_EQ(at_432.size(), 1u);
        EXPECT_NEAR(cents_between(at_432[0].freq_hz, at_440[0].freq_hz), cents_between(432.0, 440.0), 2.0);
    }
}

}  // namespace
}  // namespace orvelune
