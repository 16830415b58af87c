/*
 * Plays synthetic sound through the live listening path and checks the steady tones, the concert
 * pitch and the held note that come out. The helper hear() cuts a sound into frames, transforms
 * each one and hands over first its spectrum, then its samples, calling back after each frame so
 * that a test can note when a result first appears or goes. A LiveTones object carries what it
 * heard from one hear() call to the next, which lets a test follow a tone with silence or change
 * the tuning.
 */
#include "core/live/live_tones.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/detection/config.h"
#include "core/signal/frame_transform.h"
#include "core/tones/pitch.h"
#include "core/util/number_format.h"
#include "support/sound_files.h"
#include "support/voices.h"

namespace orvelune {
namespace {

using testing::Sound;

// Hears `sound` frame by frame as the live loop does, calling `each` with
// the time heard so far after each frame.
void hear(LiveTones& live, const Sound& sound, const std::function<void(double)>& each = {}) {
    // Transform and clock are static and so shared by all calls: the transform is set up once, and
    // the time runs on from sound to sound and test to test. A caller that needs the time since
    // its own sound began has to subtract a start time.
    static FrameTransform transform(FRAME_SIZE);
    static double heard_s = 0;
    std::vector<double> hann;
    const std::vector<int16_t> samples = testing::rounded(sound);
    // Whole frames are heard; a tail shorter than FRAME_SIZE is left out.
    for (size_t at = 0; at + FRAME_SIZE <= samples.size(); at += FRAME_SIZE) {
        transform.transform(samples.data() + at);
        // Works on the transform made just above, so the two calls stay in this order within a
        // frame.
        transform.hann_magnitudes(hann_bins_for_tones(FRAME_SIZE, BIN_WIDTH_HZ), hann);
        live.add_frame(hann, FRAME_SIZE, BIN_WIDTH_HZ, FRAME_SECONDS);
        live.add_sound(std::vector<int16_t>(samples.begin() + long(at), samples.begin() + long(at + FRAME_SIZE)));
        heard_s += FRAME_SECONDS;
        if (each) each(heard_s);
    }
}

// The result keeps the rate and channels of the first sound and just appends samples, so both
// sounds must have the same layout.
Sound joined(const Sound& first, const Sound& second) {
    Sound both = first;
    both.samples.insert(both.samples.end(), second.samples.begin(), second.samples.end());
    return both;
}

TEST(LiveTones, AToneListsWithinSecondsAsItsBandSaysAndLeavesWithinSecondsOfSilence) {
    const struct {
        double hz;
        const char* text;  // after "{hz} Hz · "
    } cases[] = {
        {528, "528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd) \xC2\xB7 at frequency (+0.0 \xC2\xA2)"},
        {440, "432 Hz \xE2\x80\x93 Heart Chakra (4th) \xC2\xB7 off frequency (+31.8 \xC2\xA2)"},
        {639, "no band"},
    };
    // 440 Hz lies 1200 * log2(440 / 432) = 31.8 cents above 432 Hz: near enough to be given that
    // band, too far to be at frequency. 639 Hz shows that a tone outside the bands is still
    // listed.
    for (const auto& example : cases) {
        SCOPED_TRACE(example.hz);
        LiveTones live;
        Sound tone = testing::tones({{example.hz, 16000}}, 6.0);
        testing::add_noise(tone, 30, 2);
        double start = -1;
        double listed_at = -1;
        hear(live, tone, [&](double now) {
            // The first callback comes after one frame has been heard, so one frame is taken off
            // to get the moment the sound began.
            if (start < 0) start = now - FRAME_SECONDS;
            // Negative means not seen yet, so the first frame with a listed tone sets the time and
            // later ones leave it alone.
            if (listed_at < 0 && !live.tones().empty()) listed_at = now - start;
        });
        ASSERT_GT(listed_at, 0);
        EXPECT_LE(listed_at, 3.0);
        const std::vector<LiveTone> now = live.tones();
        ASSERT_EQ(now.size(), 1u) << live_tones_text(now);
        EXPECT_NEAR(now[0].freq_hz, example.hz, 0.05);
        EXPECT_NEAR(now[0].seconds, 6.0, 1.5);
        // The text, with the seconds it has sounded.
        EXPECT_EQ(live_tone_text(now[0]), format_fixed(example.hz, 2) + " Hz \xC2\xB7 " + example.text + " \xC2\xB7 " +
                                              std::to_string(int(now[0].seconds)) + " s");

        Sound quiet = testing::tones({}, 5.0);
        testing::add_noise(quiet, 30, 3);
        double gone_at = -1;
        // Counted from the tone's nominal length of 6 s. As hear() drops a partial last frame, the
        // silence may really begin up to a frame earlier on the clock.
        const double silence_from = start + 6.0;
        hear(live, quiet, [&](double now) {
            if (gone_at < 0 && live.tones().empty()) gone_at = now - silence_from;
        });
        ASSERT_GE(gone_at, 0);
        EXPECT_LE(gone_at, 3.0);
        EXPECT_EQ(live_tones_text(live.tones()), "none");
    }
}

TEST(LiveTones, TwoTonesListLoudestFirstAndNoiseNeverLists) {
    LiveTones live;
    // The louder tone is given second and has the higher frequency, so listing it first can come
    // neither from input order nor from rising frequency.
    Sound two = testing::tones({{396, 4000}, {741, 12000}}, 4.0);
    testing::add_noise(two, 30, 4);
    hear(live, two);
    const std::vector<LiveTone> now = live.tones();
    ASSERT_EQ(now.size(), 2u) << live_tones_text(now);
    EXPECT_NEAR(now[0].freq_hz, 741, 0.05);
    EXPECT_NEAR(now[1].freq_hz, 396, 0.05);
    EXPECT_FALSE(live.concert_pitch().has_value()) << "two tones tell no tuning";

    for (const Sound& noise : {testing::pink_noise(8000, 12.0, 5), testing::band_noise(528, 6000, 12.0, 6)}) {
        LiveTones heard;
        bool listed = false;
        // Gathered over all frames, so a tone that is listed briefly and gone by the end still
        // fails the test.
        hear(heard, noise, [&](double) { listed = listed || !heard.tones().empty(); });
        EXPECT_FALSE(listed) << live_tones_text(heard.tones());
        EXPECT_FALSE(heard.concert_pitch().has_value());
    }
}

TEST(LiveTones, ConcertPitchOfTheLastHalfMinute) {
    LiveTones live;
    // Music tuned to 432 Hz tells its tuning within 20 s ...
    const Sound on432 = joined(testing::chords_on(432, 12, 1), testing::chords_on(432, 12, 2));
    double told_at = -1;
    double start = -1;
    hear(live, on432, [&](double now) {
        if (start < 0) start = now - FRAME_SECONDS;
        const std::optional<ConcertPitch> pitch = live.concert_pitch();
        // Keeps the first moment at which the nearest standard is 432; an early estimate nearest
        // to another standard does not count.
        if (told_at < 0 && pitch && pitch->nearest_hz == 432) told_at = now - start;
    });
    ASSERT_GT(told_at, 0);
    EXPECT_LE(told_at, 20.0);
    ASSERT_TRUE(live.concert_pitch().has_value());
    EXPECT_NEAR(live.concert_pitch()->a4_hz, 432, 0.5);

    // ... and once 440 Hz music has sounded for half a minute, only that is heard.
    const Sound on440 =
        joined(joined(testing::chords_on(440, 12, 3), testing::chords_on(440, 12, 4)), testing::chords_on(440, 12, 5));
    // The same object goes on listening, so the 432 Hz music must have dropped out of what is
    // measured: a remaining pull of more than half a hertz fails the check below.
    hear(live, on440);
    ASSERT_TRUE(live.concert_pitch().has_value());
    EXPECT_NEAR(live.concert_pitch()->a4_hz, 440, 0.5);
    EXPECT_EQ(live.concert_pitch()->nearest_hz, 440);

    live.clear();
    // Starts at a reason other than the expected one, so the comparison shows that the call wrote
    // it.
    NoConcertPitch why = NoConcertPitch::no_cluster;
    EXPECT_FALSE(live.concert_pitch(&why).has_value());
    EXPECT_EQ(why, NoConcertPitch::few_partials);
    EXPECT_TRUE(live.tones().empty());
}

// A voice toning 528 Hz with vibrato: "Held note now" names it within about a
// second of its start, as steady tones are named, and the concert pitch's
// reason is that one note; after Stop what was heard
// last stays, marked as past, until listening starts again.
TEST(LiveTones, AHeldNoteIsToldWithinASecondAndStaysAfterStop) {
    Sound voice{44100, 1, {}};
    // The voice starts half a second in; the resize below brings the whole sound to 7 s before
    // noise is laid over it.
    testing::add_voice(voice.samples, {528.0, 40.0, 5.8}, size_t(0.5 * 44100), 6.0);
    voice.samples.resize(size_t(7.0 * 44100), 0.0);
    testing::add_noise(voice, 20, 4);
    LiveTones live;
    std::optional<double> told_after;
    double start_s = -1;
    hear(live, voice, [&](double heard_s) {
        if (start_s < 0) start_s = heard_s - FRAME_SECONDS;
        // Takes off the half second before the voice as well, so the time counts from the start of
        // the note.
        if (!told_after && live.held_note()) told_after = heard_s - start_s - 0.5;
    });
    ASSERT_TRUE(told_after);
    EXPECT_LT(*told_after, 1.2);
    EXPECT_EQ(live_held_note_text(std::nullopt), "none");

    // Held to the end of the sound heard.
    LiveTones held;
    Sound still = voice;
    // Cutting at 5 s leaves 4.5 s of voice that is still sounding at the last frame. This is why a
    // held note must be present and its text must say "4 s".
    still.samples.resize(size_t(5.0 * 44100));
    hear(held, still);
    ASSERT_TRUE(held.held_note());
    const std::string text = live_held_note_text(held.held_note());
    // The text begins with the measured frequency, and stod stops reading at " Hz". Five cents
    // either way leaves room for the vibrato.
    EXPECT_NEAR(cents_between(std::stod(text), 528.0), 0.0, 5.0) << text;
    EXPECT_NE(text.find(" Hz \xC2\xB7 528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd) \xC2\xB7 at frequency ("),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" \xC2\xB7 vibrato \xC2\xB1"), std::string::npos) << text;
    EXPECT_NE(text.find(" \xC2\xB7 4 s"), std::string::npos) << text;
    // One note tells no tuning, and that is why: not that the sound is noise.
    NoConcertPitch why = NoConcertPitch::no_cluster;
    std::vector<double> notes;
    EXPECT_FALSE(held.concert_pitch(&why, &notes));
    EXPECT_EQ(why, NoConcertPitch::few_notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(cents_between(notes[0], 528.0), 0.0, 5.0);

    // The two seconds of silence that follow would otherwise end the held note, so an unchanged
    // text shows that frames after stop() are ignored. The label given here is what past() hands
    // to with_past(), until clear() drops both note and label.
    held.stop("at 14:03:27, before Stop");
    hear(held, testing::tones({}, 2.0));  // nothing more is taken in once stopped
    EXPECT_EQ(live_held_note_text(held.held_note()), text);
    EXPECT_EQ(with_past("none", held.past()), "none (at 14:03:27, before Stop)");
    held.clear();
    EXPECT_FALSE(held.held_note());
    EXPECT_EQ(held.past(), "");
}

}  // namespace
}  // namespace orvelune
