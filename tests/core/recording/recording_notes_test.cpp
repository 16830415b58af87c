// Voices in recordings: held notes, their bands and their harmonics, and
// how the reports tell them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/recording/recording_analysis.h"
#include "core/report/library_summary.h"
#include "core/report/recording_report.h"
#include "core/tones/pitch.h"
#include "core/util/number_format.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "support/voices.h"
#include "test_text.h"

namespace orvelune {
namespace {

using testing::ScratchDir;
using testing::Sound;
using testing::Voice;

std::string write_voice(const ScratchDir& dir, const std::string& name, const std::vector<double>& samples) {
    Sound sound{44100, 1, samples};
    testing::add_noise(sound, 20, 17);
    const std::string path = (dir.path() / name).string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return path;
}

RecordingAnalysis analyzed(const std::string& path, int threads) {
    AnalysisOptions options;
    options.threads = threads;
    return analyze_recording(path, options);
}

const BandSummary* band_named(const RecordingAnalysis& analysis, const std::string& label) {
    for (const BandSummary& band : analysis.bands) {
        if (CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label == label) return &band;
    }
    return nullptr;
}

// A voice toning 528 Hz with vibrato: a held note at the centre of its
// vibrato, which the band's verdict rests on; the same however many threads
// share the recording (the pitch track crosses their batches whole).
TEST(RecordingNotes, AVoiceTonedWithVibratoIsAHeldNoteItsBandIsAtFrequency) {
    ScratchDir dir;
    std::vector<double> samples;
    testing::add_voice(samples, {528.0, 40.0, 5.8}, 0, 14.0);
    const std::string path = write_voice(dir, "toning.wav", samples);
    const RecordingAnalysis one = analyzed(path, 1);
    const RecordingAnalysis two = analyzed(path, 2);
    ASSERT_EQ(two.notes.size(), 1u);
    const HeldNote& note = two.notes[0];
    EXPECT_NEAR(cents_between(note.freq_hz, 528.0), 0.0, 5.0);
    EXPECT_NEAR(note.vibrato_cents, 40.0, 8.0);
    EXPECT_NEAR(note.vibrato_hz, 5.8, 0.4);
    EXPECT_GT(note.seconds(), 13.5);
    ASSERT_EQ(one.notes.size(), 1u);
    EXPECT_EQ(one.notes[0].freq_hz, note.freq_hz);
    EXPECT_EQ(one.notes[0].vibrato_cents, note.vibrato_cents);

    const BandSummary* solar = band_named(two, SOLAR_LABEL);
    ASSERT_NE(solar, nullptr);
    EXPECT_EQ(solar->verdict, BandVerdict::at_frequency);
    ASSERT_TRUE(solar->note.has_value());
    EXPECT_EQ(verdict_text(*solar).rfind("at frequency: held note at 528.", 0), 0u) << verdict_text(*solar);
    EXPECT_NE(verdict_text(*solar).find("(vibrato \xC2\xB1"), std::string::npos) << verdict_text(*solar);
    // Its second partial sweeps 1,032 .. 1,081 Hz through the 999 and 1111 Hz
    // bands' windows; bands it leaves with no sound of their own are its spill.
    for (const char* label : {"999 Hz - Manifestation and Transformation", "1111 Hz - Spiritual Awakening"}) {
        const BandSummary* band = band_named(two, label);
        ASSERT_NE(band, nullptr) << label;
        EXPECT_EQ(band->verdict, BandVerdict::harmonic) << label;
        EXPECT_EQ(verdict_text(*band).rfind("harmonic: the 2nd harmonic of 528.", 0), 0u) << verdict_text(*band);
    }
    for (const BandSummary& band : two.bands) {
        const std::string& label = CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label;
        EXPECT_NE(band.verdict, BandVerdict::off_frequency) << label;
        if (band.own_sound_frames == 0) {
            EXPECT_EQ(verdict_text(band).rfind("spill from the held note at 528.", 0), 0u) << label;
        }
    }

    std::ostringstream json;
    write_report(json, ReportFormat::json, two);
    const std::string line = json.str();
    const size_t notes = line.find("\"notes\":[{\"freq_hz\":528.");
    ASSERT_NE(notes, std::string::npos) << line;
    const std::string fields = line.substr(notes, line.find('}', notes) - notes);
    for (const char* key : {"start_s", "end_s", "seconds", "band", "cents", "note", "vibrato_cents", "vibrato_hz"}) {
        EXPECT_NE(fields.find(std::string("\"") + key + "\":"), std::string::npos) << key << " in " << fields;
    }
    EXPECT_NE(fields.find("\"band\":\"" SOLAR_LABEL "\""), std::string::npos) << fields;
    EXPECT_NE(fields.find("\"note\":\"C5\""), std::string::npos) << fields;
    EXPECT_NE(line.find("\"held_note_hz\":528."), std::string::npos);
    EXPECT_NE(line.find("\"verdict\":\"harmonic\",\"harmonic_of_hz\":528."), std::string::npos) << line;

    std::ostringstream text;
    write_report(text, ReportFormat::text, two);
    EXPECT_NE(text.str().find("  Held notes:\n    528."), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" Hz (C5 "), std::string::npos) << text.str();

    const std::vector<std::string> cells = summary_cells(library_row(two));
    EXPECT_EQ(cells[4].rfind("528.", 0), 0u) << cells[4];
    EXPECT_NE(cells[5].find("528 Hz"), std::string::npos) << cells[5];
}

// A low voice humming with hardly a wobble: its pitch holds still, so it is
// a steady tone with its partials beside it as steady tones too, and the
// third lands in the 417 Hz band's window. They are the hum's, not tones of
// their own: a band they reach reads as the hum's harmonic.
TEST(RecordingNotes, AHummedNotesHarmonicsTakeNoBandName) {
    ScratchDir dir;
    std::vector<double> samples;
    Voice hum{136.1, 0.0, 5.0, 0.3};
    hum.breath = 0.002;
    testing::add_voice(samples, hum, 0, 10.0);
    const RecordingAnalysis analysis = analyzed(write_voice(dir, "hum.wav", samples), 2);
    ASSERT_FALSE(analysis.tones.empty());
    EXPECT_NEAR(cents_between(analysis.tones[0].freq_hz, 136.1), 0.0, 5.0);
    for (const SteadyTone& tone : analysis.tones) {
        EXPECT_LT(tone.freq_hz, 140.0) << "a partial of the hum stands as a tone of its own";
    }
    bool third = false;
    for (const auto& [tone, harmonic] : analysis.harmonics) {
        EXPECT_NEAR(harmonic.fundamental_hz * harmonic.multiple, tone.freq_hz, tone.freq_hz * 0.015);
        if (harmonic.multiple == 3) {
            third = true;
            EXPECT_EQ(harmonic_text(harmonic).rfind("3rd harmonic of 136.", 0), 0u);
        }
    }
    EXPECT_TRUE(third) << "the hum's third partial, near 408 Hz, is a steady tone set apart";
    for (const BandSummary& band : analysis.bands) {
        if (band.tone_hz) {
            EXPECT_LT(*band.tone_hz, 140.0) << CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label;
        }
    }
    const BandSummary* sacral = band_named(analysis, SACRAL_LABEL);
    ASSERT_NE(sacral, nullptr);
    EXPECT_EQ(verdict_text(*sacral).rfind("harmonic: the 3rd harmonic of 136.", 0), 0u) << verdict_text(*sacral);
    std::ostringstream text;
    write_report(text, ReportFormat::text, analysis);
    EXPECT_NE(text.str().find("Partials of a note, not tones of their own: "), std::string::npos) << text.str();
}

// One voice tells no tuning, however wide its vibrato, and says why: a wide one spreads
// each harmonic into lumps that come back frame after frame, at offsets of
// their own, and a choir's or a section's partials must not be taken for them.
TEST(RecordingNotes, OneVoiceTellsNoConcertPitchWhateverItsVibrato) {
    ScratchDir dir;
    for (const double centre : {136.1, 418.0}) {
        for (const double vibrato : {40.0, 100.0}) {
            SCOPED_TRACE(std::to_string(centre) + " Hz, vibrato " + std::to_string(vibrato));
            std::vector<double> samples;
            testing::add_voice(samples, Voice{centre, vibrato}, 0, 20.0);
            const RecordingAnalysis analysis = analyzed(write_voice(dir, "voice.wav", samples), 2);
            EXPECT_FALSE(analysis.concert_pitch.has_value()) << concert_pitch_text(analysis);
            // Its partials never hold still, but it is no noise: the reason
            // is the one note it holds.
            EXPECT_EQ(concert_pitch_text(analysis).rfind("too few distinct notes: " + format_fixed(centre, 0), 0), 0u)
                << concert_pitch_text(analysis);
        }
    }
}

}  // namespace
}  // namespace orvelune
