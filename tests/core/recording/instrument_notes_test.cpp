// Sampled instruments and voices from a General MIDI sound font, as users'
// recordings hold them: a section or a choir holding a note is a held note
// near it, chords and bells tell the tuning their notes sound, and a
// recording resampled from A4 = 440 to 432 Hz moves with it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "core/recording/recording_analysis.h"
#include "core/report/recording_report.h"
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
constexpr int GLOCKENSPIEL = 9;
constexpr int MUSIC_BOX = 10;
constexpr int TUBULAR_BELLS = 14;
constexpr int C5 = 72;
constexpr int A4 = 69;

RecordingAnalysis analysis_of(const ScratchDir& dir, const std::vector<double>& samples) {
    const std::string path = (dir.path() / "instrument.wav").string();
    testing::write_sound(path, Sound{44100, 1, samples}, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AnalysisOptions options;
    options.threads = 2;
    return analyze_recording(path, options);
}

std::vector<HeldNote> notes_of(const ScratchDir& dir, const HeldKeys& keys, double tuning) {
    return analysis_of(dir, testing::sound_font_notes(keys, tuning)).notes;
}

double key_hz(int key) {
    return 440.0 * std::pow(2.0, (key - A4) / 12.0);
}

// Where the font's sample for a key really sounds, in cents from the key on
// the 440 Hz grid: the held note of the key played alone, or its steady tone
// nearest the key. The font's samples are each a few cents off their keys.
std::optional<double> sounding_cents(const ScratchDir& dir, int program, int key) {
    const RecordingAnalysis alone = analysis_of(dir, testing::sound_font_notes({program, {key}, 2.0}));
    if (alone.notes.size() == 1) return cents_between(alone.notes[0].freq_hz, key_hz(key));
    std::optional<double> nearest;
    for (const SteadyTone& tone : alone.tones) {
        const double cents = cents_between(tone.freq_hz, key_hz(key));
        if (std::abs(cents) < 50 && (!nearest || std::abs(cents) < std::abs(*nearest))) nearest = cents;
    }
    return nearest;
}

// Each of the keys groups held in turn.
std::vector<double> played(int program, const std::vector<std::vector<int>>& groups, double seconds, double tuning) {
    std::vector<double> samples;
    for (const std::vector<int>& keys : groups) {
        const std::vector<double> part = testing::sound_font_notes({program, keys, seconds, 0.3}, tuning);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    return samples;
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

struct TuningCase {
    const char* what;
    int program;
    std::vector<std::vector<int>> keys;
    double seconds;        // each group held
    bool may_be_withheld;  // a bell's inharmonic partials may tell no tuning
};

// The concert pitch lies within 5 cents of where the notes played sound, and
// moves with a resampling to A4 = 432 Hz within 2 cents. A choir's and a
// section's partials spread over tens of cents (players apart, vibrato); a
// bell's overtones sit at the same offsets from every note of one sample.
TEST(InstrumentNotes, ChordsAndBellsTellTheTuningTheirNotesSound) {
    const std::vector<std::vector<int>> chords = {{60, 64, 67}, {65, 69, 72}, {67, 71, 74},
                                                  {57, 60, 64}, {62, 65, 69}, {60, 64, 67}};
    const std::vector<std::vector<int>> melody = {{72}, {74}, {76}, {77}, {79}, {81}, {83},
                                                  {84}, {79}, {76}, {72}, {69}, {71}, {74}};
    const TuningCase cases[] = {
        {"choir chords", CHOIR_AAHS, chords, 2.0, false},
        {"string section chords", STRING_ENSEMBLE, chords, 2.0, false},
        {"a glockenspiel melody", GLOCKENSPIEL, melody, 0.5, false},
        {"a music box melody", MUSIC_BOX, melody, 0.5, false},
        {"a tubular bells melody", TUBULAR_BELLS, melody, 1.0, true},
    };
    ScratchDir dir;
    for (const TuningCase& c : cases) {
        SCOPED_TRACE(c.what);
        double sum = 0;
        int count = 0;
        for (const std::vector<int>& keys : c.keys) {
            for (const int key : keys) {
                if (const std::optional<double> cents = sounding_cents(dir, c.program, key)) {
                    sum += *cents;
                    ++count;
                }
            }
        }
        const RecordingAnalysis at_440 = analysis_of(dir, played(c.program, c.keys, c.seconds, 1.0));
        if (c.may_be_withheld && !at_440.concert_pitch) {
            EXPECT_FALSE(concert_pitch_text(at_440).empty());
            continue;
        }
        ASSERT_TRUE(at_440.concert_pitch.has_value()) << concert_pitch_text(at_440);
        if (count > 0) {
            EXPECT_NEAR(cents_between(at_440.concert_pitch->a4_hz, 440.0), sum / count, 5.0);
        }
        const RecordingAnalysis at_432 = analysis_of(dir, played(c.program, c.keys, c.seconds, 432.0 / 440.0));
        ASSERT_TRUE(at_432.concert_pitch.has_value()) << concert_pitch_text(at_432);
        EXPECT_NEAR(cents_between(at_432.concert_pitch->a4_hz, at_440.concert_pitch->a4_hz),
                    cents_between(432.0, 440.0), 2.0);
    }
}

}  // namespace
}  // namespace orvelune
