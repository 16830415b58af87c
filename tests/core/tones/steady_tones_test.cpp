/*
 * Checks which tones in a recording count as steady and what that says about each detected band.
 * Most tests write a synthetic sound to a WAV file and run the whole analysis on it, then read its
 * tones and bands. A band's verdict tells whether it holds a tone at its frequency, holds one off
 * it, only receives spill from a tone elsewhere, or has broadband sound. The tracker that groups
 * peaks across frames and the choice of a band for a tone are also tested directly.
 */
#include "core/tones/steady_tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/recording/recording_analysis.h"
#include "core/tones/band_summary.h"
#include "core/util/number_format.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "test_text.h"

namespace orvelune {
namespace {

using testing::ScratchDir;
using testing::Sound;

// The width of one bin in hertz, about 2.69. Multiplying by a whole number puts a sine on a bin,
// and a half puts it midway between two.
constexpr double kBin = 44100.0 / 16384;
// Sixteen whole frames: no frame padded with silence.
constexpr double kSeconds = 16 * 16384 / 44100.0;

RecordingAnalysis analyzed(const Sound& sound) {
    // The directory has to stay until the analysis has returned, since the file it reads lies
    // there.
    ScratchDir dir;
    const std::string path = (dir.path() / "sound.wav").string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AnalysisOptions options;
    options.threads = 2;
    return analyze_recording(path, options);
}

// Turns a level in dB below full scale into a peak amplitude: 0 gives 32768, -6 about 16423 and
// -40 about 328.
double dbfs(double db) {
    return 32768 * std::pow(10, db / 20);
}

// Finds a detected band by its label, or gives nullptr if the recording has no such band.
// BandSummary holds an index into the band table and not the label. The pointer leads into the
// analysis, so it must not outlive it.
const BandSummary* band_named(const RecordingAnalysis& analysis, const std::string& label) {
    for (const BandSummary& band : analysis.bands) {
        if (CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label == label) return &band;
    }
    return nullptr;
}

// A band that was not detected has no summary, so it gets a text of its own here and a table of
// expected verdicts can compare strings alone.
std::string verdict_of(const RecordingAnalysis& analysis, const std::string& label) {
    const BandSummary* band = band_named(analysis, label);
    return band ? verdict_word(band->verdict) : "not detected";
}

// A sine's frequency in hertz and its peak level in dB relative to full scale.
struct SineCase {
    double freq;
    double db;
};

// The detector reads the unwindowed spectrum, where a sine spreads into
// every band it is loud enough for: those bands are its spill.
TEST(SteadyTones, OneSineIsOneToneAtItsFrequencyAndEveryOtherBandIsItsSpill) {
    // Levels from -1 to -40 dBFS, on a bin (196), midway between two (154.5) and in between, so
    // neither loudness nor position may split a tone in two or lose it.
    const SineCase cases[] = {
        {100.0, -1},          {196 * kBin, -6}, {154.5 * kBin, -20}, {432.0, -1},  {528.0, -40},
        {147.25 * kBin, -12}, {741.3, -3},      {963.0, -30},        {1111.0, -1}, {1200.0, -40},
    };
    for (const SineCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.freq) + " Hz at " + std::to_string(c.db) + " dBFS");
        const RecordingAnalysis analysis = analyzed(testing::tones({{c.freq, dbfs(c.db)}}, kSeconds));
        ASSERT_EQ(analysis.tones.size(), 1u);
        const SteadyTone& tone = analysis.tones[0];
        EXPECT_NEAR(tone.freq_hz, c.freq, 0.05);
        EXPECT_EQ(tone.frames, analysis.frames);
        // The sine runs through every frame, so its share is exactly 1 and it spans the first
        // frame to the last.
        EXPECT_DOUBLE_EQ(tone.share, 1.0);
        EXPECT_EQ(tone.first_frame, 0);
        EXPECT_EQ(tone.last_frame, analysis.frames - 1);
        EXPECT_GE(tone.prominence_db, 25.0);
        for (const BandSummary& band : analysis.bands) {
            // Bands whose window contains the sine hold the tone itself. Every other band can only
            // have been set off by its spill.
            if (band_window_holds(CHAKRA_FREQUENCY_BANDS[size_t(band.band)], c.freq)) continue;
            SCOPED_TRACE(CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label);
            EXPECT_EQ(band.verdict, BandVerdict::spill);
            ASSERT_TRUE(band.spill_from_hz.has_value());
            EXPECT_NEAR(*band.spill_from_hz, c.freq, 0.05);
            // The text quotes the tone's measured frequency, not the one that was put in.
            EXPECT_EQ(verdict_text(band), "spill from the steady tone at " + format_fixed(tone.freq_hz, 2) + " Hz");
        }
    }
}

// A mix of tones, the number of steady tones it should give and the verdicts of selected bands.
struct VerdictCase {
    const char* what;
    std::vector<testing::Tone> tones;
    size_t steady_tones;
    std::vector<std::pair<const char*, const char*>> verdicts;  // label, verdict
};

TEST(SteadyTones, VerdictsSayWhetherABandHoldsItsFrequency) {
    // 425 Hz lies in the windows of two bands, and both report it as off frequency. The tones at
    // 528 and 548 Hz are over seven bins apart and must stay two.
    const VerdictCase cases[] = {
        {"440 Hz, loud", {{440, dbfs(-6)}}, 1, {{HEART_LABEL, "off frequency"}, {SACRAL_LABEL, "spill"}}},
        {"432 Hz, loud", {{432, dbfs(-6)}}, 1, {{HEART_LABEL, "at frequency"}, {SACRAL_LABEL, "spill"}}},
        {"425 Hz between two rows",
         {{425, dbfs(-6)}},
         1,
         {{SACRAL_LABEL, "off frequency"}, {HEART_LABEL, "off frequency"}}},
        {"528 and 548 Hz", {{528, 3000}, {548, 3000}}, 2, {{SOLAR_LABEL, "at frequency"}}},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.what);
        Sound sound = testing::tones(c.tones, kSeconds);
        testing::add_noise(sound, 3, 5);
        const RecordingAnalysis analysis = analyzed(sound);
        EXPECT_EQ(analysis.tones.size(), c.steady_tones);
        for (const auto& [label, verdict] : c.verdicts) EXPECT_EQ(verdict_of(analysis, label), verdict) << label;
        // The 440 Hz case is looked at more closely: no band may claim to be at its frequency, and
        // the tone must name its band and offset.
        if (c.tones.size() == 1 && c.tones[0].freq == 440) {
            for (const BandSummary& band : analysis.bands) EXPECT_NE(band.verdict, BandVerdict::at_frequency);
            const BandSummary* heart = band_named(analysis, HEART_LABEL);
            ASSERT_NE(heart, nullptr);
            EXPECT_EQ(verdict_text(*heart), "off frequency: steady tone at 440.00 Hz, 31.8 \xC2\xA2 above 432 Hz");
            ASSERT_TRUE(analysis.tones[0].band.has_value());
            EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[size_t(*analysis.tones[0].band)].label, HEART_LABEL);
            // 1200 * log2(440 / 432) = 31.77, which the text above rounds to 31.8.
            EXPECT_NEAR(*analysis.tones[0].cents, 31.77, 0.05);
        }
    }
}

// Sound of a band's own, noise or a voice, stays broadband beside a loud
// tone whose spill reaches other bands.
TEST(SteadyTones, ABandsOwnSoundStaysBroadbandBesideALoudTonesSpill) {
    struct Case {
        const char* what;
        Sound sound;
    };
    const Case cases[] = {
        {"noise around 528 Hz", testing::band_noise(528, 300, 8.0, 5)},
        {"a voice-like buzz", testing::voice_like(528, 300, 8.0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sound sound = c.sound;
        // 963 Hz at -6 dBFS is the only steady tone, so each band marked as spill has to name it
        // as the source.
        testing::add_tones(sound.samples, {{963, dbfs(-6), 0.5}}, sound.rate);
        const RecordingAnalysis analysis = analyzed(sound);
        EXPECT_EQ(verdict_of(analysis, SOLAR_LABEL), "broadband");
        EXPECT_EQ(verdict_of(analysis, CROWN_LABEL), "at frequency");
        // The noise and the voice reach far past 528 Hz: where a band holds
        // them it is broadband too, and spill only where the tone alone is.
        for (const BandSummary& band : analysis.bands) {
            // Other verdicts are left unchecked here, since the noise and the voice may reach
            // those bands too.
            if (band.verdict != BandVerdict::spill) continue;
            ASSERT_TRUE(band.spill_from_hz.has_value());
            EXPECT_NEAR(*band.spill_from_hz, 963.0, 0.05) << CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label;
        }
    }
}

TEST(SteadyTones, NoiseAVoiceAndAStruckBellHoldNoSteadyTone) {
    struct Case {
        const char* what;
        Sound sound;
    };
    const Case cases[] = {
        {"pink noise", testing::pink_noise(3000, 10.0, 3)},
        {"a voice-like buzz", testing::voice_like(528, 3000, 10.0, 9)},
        {"a bell struck once", testing::struck_bell(420, 30.0, 1.0, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordingAnalysis analysis = analyzed(c.sound);
        // Listing each unexpected tone tells more than a failed count would: its frequency and in
        // how many frames it was heard.
        for (const SteadyTone& tone : analysis.tones) {
            ADD_FAILURE() << "a steady tone at " << tone.freq_hz << " Hz in " << tone.frames << " of "
                          << analysis.frames << " frames";
        }
        // Without a steady tone there is no source for spill either, so every detected band has to
        // be broadband.
        for (const BandSummary& band : analysis.bands) EXPECT_EQ(band.verdict, BandVerdict::broadband);
    }
}

// Tone peaks fed frame by frame, as the analysis feeds them.
TEST(SteadyToneTracker, GroupsPeaksWithinHalfABinAndKeepsTonesHeardOftenEnough) {
    SteadyToneTracker tracker(kBin);
    for (int64_t frame = 0; frame < 100; ++frame) {
        std::vector<TonePeak> peaks;
        // The peak swings 1.2 Hz between frames, less than half a bin, which is about 1.35 Hz.
        peaks.push_back({528.0 + (frame % 2 ? 0.6 : -0.6), 40.0});                         // wobbles within half a bin
        // Frames 3, 13 and so on to 93, ten in all, which is just often enough to be kept.
        if (frame % 10 == 3) peaks.push_back({700.0, 30.0});                               // 10 % of the frames
        // Five frames out of 100 are too few.
        if (frame % 20 == 3) peaks.push_back({800.0, 30.0});                               // 5 %
        // The glide moves two bins, about 5.4 Hz, with each frame, so no two of its 20 peaks fall
        // into one group.
        if (frame >= 40 && frame < 60) peaks.push_back({150.0 + frame * 2 * kBin, 30.0});  // a glide: no tone
        tracker.add(frame, peaks);
    }
    // The caller gives the total number of frames, against which each tone's share is measured.
    const std::vector<SteadyTone> tones = tracker.tones(100);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_NEAR(tones[0].freq_hz, 528.0, 0.6);
    EXPECT_EQ(tones[0].frames, 100);
    ASSERT_TRUE(tones[0].band.has_value());
    EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[size_t(*tones[0].band)].label, SOLAR_LABEL);
    EXPECT_DOUBLE_EQ(tones[1].freq_hz, 700.0);
    EXPECT_EQ(tones[1].frames, 10);
    EXPECT_EQ(tones[1].first_frame, 3);
    EXPECT_EQ(tones[1].last_frame, 93);
    EXPECT_FALSE(tones[1].band.has_value()) << "700 Hz lies in no band's window";

    SteadyToneTracker once(kBin);
    // Heard in one frame out of one, the tone has a full share and is still dropped.
    once.add(0, {{432.0, 30.0}});
    EXPECT_TRUE(once.tones(1).empty()) << "a tone needs two frames";
}

TEST(SteadyTones, AToneBelongsToTheBandWhoseNamedFrequencyIsNearestInCents) {
    // 980 and 982 Hz lie on either side of the point equally far in cents from 963 and 999 Hz,
    // sqrt(963 * 999) = 980.8.
    const struct {
        double freq;
        const char* label;
    } cases[] = {{424.0, SACRAL_LABEL},
                 {425.0, HEART_LABEL},
                 {440.0, HEART_LABEL},
                 {980.0, CROWN_LABEL},
                 {982.0, "999 Hz - Manifestation and Transformation"},
                 {19.0, "Fear/Infrasound"}};
    for (const auto& c : cases) {
        const std::optional<ToneBand> band = tone_band(c.freq);
        ASSERT_TRUE(band.has_value()) << c.freq;
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[size_t(band->band)].label, c.label) << c.freq;
    }
    // Unlike nearest_band_centre(), which accepts any distance, tone_band() gives a band only if
    // its window holds the tone.
    EXPECT_FALSE(tone_band(600.0).has_value());
    EXPECT_FALSE(tone_band(666.0).has_value()) << "a row without a window holds nothing";
}

}  // namespace
}  // namespace orvelune
