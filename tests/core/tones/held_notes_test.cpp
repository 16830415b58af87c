/*
 * Follows synthetic voices, tones and noise from samples to held notes. PitchTracker turns samples
 * into pitch points, HeldNoteFinder takes those points in time order and joins them into notes,
 * and finish() closes the note still open at the end. Before finish() such a note can be read only
 * through current(). The last tests cover the naming of harmonics and the texts for vibrato and
 * pitch.
 */
#include "core/tones/held_notes.h"

#include <gtest/gtest.h>

#include <random>

#include "core/tones/pitch.h"
#include "support/tones.h"
#include "support/voices.h"

namespace orvelune {
namespace {

using testing::Voice;

// Tracks a whole sound in one call. Both positions are 0, as the buffer starts at the beginning of
// the sound and points are wanted from there on.
std::vector<PitchPoint> track_whole(const std::vector<int16_t>& samples) {
    PitchTracker tracker;
    std::vector<PitchPoint> points;
    tracker.track(samples.data(), samples.size(), 0, 0, points);
    return points;
}

std::vector<HeldNote> notes_of(const std::vector<int16_t>& samples) {
    HeldNoteFinder finder;
    for (const PitchPoint& point : track_whole(samples)) finder.add(point);
    // Without this a note that lasts to the end of the sound would be missing from notes().
    finder.finish();
    return finder.notes();
}

TEST(PitchTrack, FollowsPureTonesAcrossTheRange) {
    for (const double freq : {55.0, 136.1, 220.0, 528.0, 741.0, 1046.5}) {
        SCOPED_TRACE(freq);
        const std::vector<PitchPoint> points = track_whole(testing::tone_frame({{freq, 8000}}, 44100));
        ASSERT_GT(points.size(), 35u);
        // The first two points are exempt from the limits on confidence and pitch.
        for (size_t i = 2; i < points.size(); ++i) {
            ASSERT_GE(points[i].confidence, 0.95) << points[i].time_s;
            ASSERT_NEAR(cents_between(points[i].freq_hz, freq), 0.0, 1.0) << points[i].time_s;
        }
    }
}

// A frame at a time with the end of the one before gives what the whole
// sound gives, point for point: the live path and a recording's threads read
// the same track.
TEST(PitchTrack, FramesWithTheirPrerollGiveTheWholeTrack) {
    const std::vector<int16_t> samples = testing::voice_samples({528.0, 40.0, 5.8}, 3.0);
    const std::vector<PitchPoint> whole = track_whole(samples);
    PitchTracker tracker;
    std::vector<PitchPoint> pieces;
    // pitch_span_samples() is how much sound before a frame has to be passed along for its first
    // points to come out the same.
    const size_t frame = 16384, preroll = pitch_span_samples();
    for (size_t start = 0; start < samples.size(); start += frame) {
        // The comparison comes before the subtraction because size_t cannot go below zero. The
        // first frame has nothing before it and starts at 0.
        const size_t from = start >= preroll ? start - preroll : 0;
        const size_t end = std::min(samples.size(), start + frame);
        // The first position says where the buffer begins in the sound, the second where the new
        // samples begin. Points are wanted from the second on, so those in the preroll are not
        // given twice. Each call appends to pieces.
        tracker.track(samples.data() + from, end - from, int64_t(from), int64_t(start), pieces);
    }
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
        // Exact equality is meant: cutting the sound into frames may not change even the last bit.
        EXPECT_EQ(pieces[i].time_s, whole[i].time_s);
        EXPECT_EQ(pieces[i].freq_hz, whole[i].freq_hz);
        EXPECT_EQ(pieces[i].confidence, whole[i].confidence);
    }
}

TEST(PitchTrack, SilenceAndNoiseAreUnvoiced) {
    std::vector<double> noise(44100 * 2);
    std::mt19937 random(7);
    std::normal_distribution<double> normal(0, 3000);
    for (double& value : noise) value = normal(random);
    for (const std::vector<int16_t>& samples : {std::vector<int16_t>(44100, 0), testing::as_int16(noise)}) {
        int voiced = 0;
        // Unvoiced points may still be in the track. Their confidence stays under
        // VOICED_CONFIDENCE, which is how a reader tells them apart.
        for (const PitchPoint& point : track_whole(samples)) voiced += point.confidence >= VOICED_CONFIDENCE;
        EXPECT_EQ(voiced, 0);
    }
}

// A voice to synthesise, the length to hold it, and the name shown when its case fails.
struct VoiceCase {
    const char* name;
    Voice voice;
    double seconds;
};

// A held voice is one note at the centre of its vibrato, whatever its
// vibrato, wander, drift, vowel and register.
TEST(HeldNotes, AVoiceHoldingANoteIsOneNoteAtItsCentre) {
    const std::vector<VoiceCase> cases = {
        {"toning 528 Hz, vibrato +-40 c at 5.8 Hz", {528.0, 40.0, 5.8}, 4.0},
        {"418 Hz, +-30 c at 5 Hz", {418.0, 30.0, 5.0}, 3.0},
        {"a low voice at 136.1 Hz, vowel oo", {136.1, 25.0, 5.2, 4.0, 0.0, 6000, 0.01, {300, 870, 2240}}, 3.0},
        {"wide vibrato +-100 c at 4.5 Hz", {220.0, 100.0, 4.5}, 4.0},
        {"fast vibrato at 7.5 Hz, vowel ee", {659.3, 50.0, 7.5, 4.0, 0.0, 6000, 0.01, {270, 2290, 3010}}, 3.0},
        {"a straight hum drifting 8 c/s", {432.0, 0.0, 5.0, 3.0, 8.0}, 3.0},
        {"a breathy voice", {392.0, 35.0, 5.5, 6.0, 0.0, 6000, 0.15}, 3.0},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HeldNote> notes = notes_of(testing::voice_samples(c.voice, c.seconds));
        ASSERT_EQ(notes.size(), 1u);
        const HeldNote& note = notes[0];
        // The hum drifting 8 cents a second moves 24 cents in 3 s, and its note must still lie
        // within 5 cents of the centre.
        EXPECT_NEAR(cents_between(note.freq_hz, c.voice.centre_hz), 0.0, 5.0);
        EXPECT_GT(note.seconds(), c.seconds - 0.3);
        if (c.voice.vibrato_cents > 0) {
            // The depth is counted from the centre to one side, so a vibrato of +-40 cents may
            // read from 32 to 48.
            EXPECT_NEAR(note.vibrato_cents, c.voice.vibrato_cents, 0.2 * c.voice.vibrato_cents);
            EXPECT_NEAR(note.vibrato_hz, c.voice.vibrato_hz, 0.4);
        } else {
            // A note without vibrato reports exactly 0, the value on which vibrato_text() says "no
            // vibrato". The drift of the hum must not be taken for a slow vibrato.
            EXPECT_EQ(note.vibrato_cents, 0.0);
        }
    }
}

TEST(HeldNotes, AMelodyIsANoteForEachStepEvenASemitone) {
    std::vector<double> samples;
    // 440 to 466.16 Hz is 100 cents. With a vibrato of +-35 cents on both notes, only 30 cents are
    // left between the top of one and the bottom of the other.
    const std::vector<double> centres = {440.0, 466.16, 440.0, 392.0};
    for (size_t i = 0; i < centres.size(); ++i) {
        Voice voice{centres[i], 35.0, 5.5};
        voice.seed = unsigned(i + 3);
        // The notes follow each other without a gap, starting at 0, 1.2, 2.4 and 3.6 s, so only
        // the change of pitch can separate them.
        testing::add_voice(samples, voice, size_t(i * 1.2 * 44100), 1.2);
    }
    const std::vector<HeldNote> notes = notes_of(testing::as_int16(samples));
    ASSERT_EQ(notes.size(), centres.size());
    for (size_t i = 0; i < centres.size(); ++i) {
        EXPECT_NEAR(cents_between(notes[i].freq_hz, centres[i]), 0.0, 8.0) << i;
        EXPECT_NEAR(notes[i].start_s, 1.2 * double(i), 0.35) << i;
    }
}

TEST(HeldNotes, ShortSoundsAndNoiseHoldNoNote) {
    std::vector<double> samples(44100 * 3, 0.0);
    std::mt19937 random(3);
    std::normal_distribution<double> normal(0, 2000);
    for (double& value : samples) value = normal(random);
    // Two sung notes of 0.3 s in the noise.
    testing::add_voice(samples, {440.0, 30.0, 5.5}, 44100, 0.3);
    // The two notes start at 1 s and 2 s, so they are too far apart to be joined into one.
    testing::add_voice(samples, {523.3, 30.0, 5.5}, 88200, 0.3);
    EXPECT_TRUE(notes_of(testing::as_int16(samples)).empty());
}

TEST(HeldNotes, TheNoteUnderWayIsToldOnceHeldHalfASecond) {
    const std::vector<int16_t> samples = testing::voice_samples({528.0, 40.0, 5.8}, 2.0);
    HeldNoteFinder finder;
    std::optional<double> told_at;
    for (const PitchPoint& point : track_whole(samples)) {
        finder.add(point);
        // Only the first point at which current() has a note is kept, which is the earliest moment
        // a listener could be told of it.
        if (!told_at && finder.current()) told_at = point.time_s;
    }
    ASSERT_TRUE(told_at);
    EXPECT_LT(*told_at, 0.7);
    EXPECT_NEAR(cents_between(finder.current()->freq_hz, 528.0), 0.0, 8.0);
    // finish() was not called, so the note is still open and not yet in the list.
    EXPECT_TRUE(finder.notes().empty());
}

TEST(HeldNotes, HarmonicsBelongToTheLowestFundamental) {
    const std::vector<double> fundamentals = {408.8, 136.3, 528.0};
    // 3 * 136.3 = 408.9 Hz, under half a cent from 408.8 Hz. The frequency asked about is in the
    // list itself and even comes first, but it does not count as its own fundamental.
    const std::optional<HarmonicOf> third = harmonic_of(408.8, fundamentals, 20.0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->fundamental_hz, 136.3);
    EXPECT_EQ(third->multiple, 3);
    EXPECT_EQ(harmonic_text(*third), "3rd harmonic of 136.3 Hz");
    EXPECT_EQ(harmonic_text({100.0, 2}), "2nd harmonic of 100.0 Hz");
    // Eleven takes "th" although it ends in 1.
    EXPECT_EQ(harmonic_text({100.0, 11}), "11th harmonic of 100.0 Hz");
    // The nearest multiple is 4 * 136.3 = 545.2 Hz, about 56 cents away and past the tolerance of
    // 20.
    EXPECT_FALSE(harmonic_of(528.0, fundamentals, 20.0));  // no multiple of 136.3 Hz near it
    EXPECT_FALSE(harmonic_of(136.3, fundamentals, 20.0));
    EXPECT_FALSE(harmonic_of(1100.0, {528.0}, 20.0));  // 71 cents from 1056 Hz
}

TEST(HeldNotes, Texts) {
    HeldNote note{527.8, 0.0, 6.0, 40.2, 5.84, std::nullopt};
    // The expected text is split in two because a hex escape takes every hex digit after it:
    // written together, the 40 would become part of \xB1.
    EXPECT_EQ(vibrato_text(note),
              "vibrato \xC2\xB1"
              "40 \xC2\xA2 at 5.8 Hz");
    note.vibrato_cents = 0;
    EXPECT_EQ(vibrato_text(note), "no vibrato");
    EXPECT_EQ(note_text(523.25), "C5 +0.0 \xC2\xA2");
    // The second argument is the pitch of A4, so 432 Hz is A4 exactly when tuned to 432. The C5
    // above relies on the default of 440 Hz.
    EXPECT_EQ(note_text(432.0, 432.0), "A4 +0.0 \xC2\xA2");
}

}  // namespace
}  // namespace orvelune
