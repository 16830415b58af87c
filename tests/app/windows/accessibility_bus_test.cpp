// The live readouts as a screen reader hears them: over the session's
// accessibility bus, while the window listens to a private sound server's
// virtual room.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/windows/band_history_window.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "support/app_fixture.h"
#include "support/atspi_reader.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/sound_files.h"
#include "support/tones.h"
#include "support/virtual_room.h"
#include "support/voices.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using testing::wait_until;

// Being members, the room and the reader are built before SetUp() runs and outlive TearDown().
// SetUp() then shows the window and polls until a readout can be found by its accessible name, so
// no test starts against a window that the reader cannot see yet.
class ReadoutsOverTheBus : public testing::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        root->resize(1366, 768);
        root->show();
        settle_layout();
        // The first window of a session brings the accessibility bus up.
        ASSERT_TRUE(wait_until([&] { return reader.description_of("Steady tones now").has_value(); }, 15000));
    }
    // A failed lookup gives "(not found)", which differs from the "none" of a silent readout, so
    // the two cannot be mixed up in a comparison.
    std::string heard(const char* name) const { return reader.description_of(name).value_or("(not found)"); }

    testing::VirtualRoom room;  // up before the application starts PortAudio
    testing::AtspiReader reader;
};

TEST_F(ReadoutsOverTheBus, ARoomToneIsListedAtFrequencyWithinSecondsAndLeavesOnceItStops) {
    testing::QuietConsole quiet;
    ASSERT_EQ(heard("Steady tones now"), "none");
    room.play_tone(528, 4000, 30);
    app->start_visualization();
    std::string tone;
    // The lambda keeps each reading in `tone`, so the text that ended the wait is the one checked
    // below, and no second read can differ from it.
    EXPECT_TRUE(wait_until([&] { return (tone = heard("Steady tones now")) != "none"; }, 4000)) << tone;
    EXPECT_THAT(tone, StartsWith("528.00 Hz \xC2\xB7 " SOLAR_LABEL " \xC2\xB7 at frequency (+0.0 \xC2\xA2) \xC2\xB7 "));
    EXPECT_THAT(tone, Not(HasSubstr(" Hz, "))) << "one tone, no spill beside it";
    EXPECT_THAT(heard("Concert pitch now"), Not(HasSubstr("A4 ="))) << "one tone tells no tuning";

    // The sound ends while the window still listens, so the readout has to fall back to "none" by
    // itself. After Stop it would keep its last answer, marked as past.
    room.stop_playing();
    EXPECT_TRUE(wait_until([&] { return heard("Steady tones now") == "none"; }, 4000));
    app->stop_visualization();
    // The alerts went on as before, beside the readouts.
    const std::vector<std::string> alerts = scratch.lines_of(ALERT_LOG_FILE);
    // The alert gives 527.6 Hz where the readout gives 528.00 Hz for the same tone, so the two
    // figures must not be expected to agree.
    EXPECT_THAT(alerts, Contains(HasSubstr("] ALERT: " SOLAR_LABEL " " EM_DASH " 527.6 Hz, Magnitude: ")));
}

// A voice toning 528 Hz with vibrato, sung into the room: the note held now
// within seconds, kept as past after Stop.
TEST_F(ReadoutsOverTheBus, AVoiceTonedWithVibratoIsTheNoteHeldNowAndStaysAfterStop) {
    testing::QuietConsole quiet;
    ASSERT_EQ(heard("Held note now"), "none");
    room.play(testing::voice_samples({528.0, 40.0, 5.8, 4.0, 0.0, 4000}, 20.0));
    app->start_visualization();
    std::string held;
    EXPECT_TRUE(wait_until([&] { return (held = heard("Held note now")) != "none"; }, 4000)) << held;
    // Only the first digits are fixed, because the vibrato moves the pitch: 527.4 passes as well
    // as 528.3.
    EXPECT_THAT(held, StartsWith("52"));
    EXPECT_THAT(held, HasSubstr(" Hz \xC2\xB7 " SOLAR_LABEL " \xC2\xB7 at frequency ("));
    EXPECT_THAT(held, HasSubstr(" \xC2\xB7 vibrato \xC2\xB1"));
    // Listening stops while the voice still sounds, the reverse of the test above, so there is a
    // held note to keep.
    app->stop_visualization();
    room.stop_playing();
    EXPECT_THAT(heard("Held note now"), EndsWith(", before Stop)"));
}

TEST_F(ReadoutsOverTheBus, MusicTunedTo432TellsItsConcertPitchWithinTwentySeconds) {
    testing::QuietConsole quiet;
    testing::Sound music = testing::chords_on(432, 12, 1);
    const testing::Sound more = testing::chords_on(432, 12, 2);
    music.samples.insert(music.samples.end(), more.samples.begin(), more.samples.end());
    room.play(testing::as_int16(music.samples));
    app->start_visualization();
    std::string pitch;
    // rfind() from position 0 can match only at the start, so this is a prefix test: "too few
    // steady partials to tell" keeps the wait going.
    EXPECT_TRUE(wait_until([&] { return (pitch = heard("Concert pitch now")).rfind("A4 = ", 0) == 0; }, 21000))
        << pitch;
    EXPECT_THAT(pitch, HasSubstr(", tuned to 432 Hz")) << pitch;
    app->stop_visualization();
    room.stop_playing();
}

TEST_F(ReadoutsOverTheBus, LoudNoiseNeverLists) {
    testing::QuietConsole quiet;
    room.play_noise(12000, 30, 7);
    app->start_visualization();
    // A null window counts as 0 frames, so the test reaches the ASSERT_NE below and fails there
    // instead of crashing here.
    const size_t frames_before = app->band_history ? app->band_history->history().frames() : 0;
    std::string tones = "none";
    // The result is dropped because running into the 4 second limit is the passing case. A listed
    // tone ends the wait early and stays in `tones`.
    wait_until([&] { return (tones = heard("Steady tones now")) != "none"; }, 4000);
    app->stop_visualization();
    room.stop_playing();
    EXPECT_EQ(tones, "none");
    // After Stop the last answers stay, marked as past.
    const std::string pitch = heard("Concert pitch now");
    // Cutting at " (at " leaves the bare answer without its time. If that text is absent, find()
    // gives npos and the whole answer is compared.
    EXPECT_EQ(pitch.substr(0, pitch.find(" (at ")), "too few steady partials to tell");
    EXPECT_EQ(pitch.substr(pitch.size() - 14), ", before Stop)") << pitch;
    const std::string held = heard("Held note now");
    EXPECT_EQ(held.substr(0, held.find(" (at ")), "none") << held;
    ASSERT_NE(app->band_history, nullptr);
    // Without this check, "none" would pass just as well if no frame had ever arrived.
    EXPECT_GE(app->band_history->history().frames(), frames_before + 6) << "it listened all along";
}

}  // namespace
}  // namespace orvelune
