/*
 * Checks that a sound file used as input gives the same results as the same samples fed in as
 * microphone frames, and that it ends by itself. The first test runs one sound both ways and
 * compares alerts and counts, so everything the first run leaves behind is reset before the
 * second. The later tests use FileInput without the application, to look at its playback stream
 * and at the pace of its frames.
 */
#include "app/audio/file_input.h"

#include <gtest/gtest.h>
#include <portaudio.h>

#include <QAction>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>

#include "app/windows/live_status.h"
#include "core/detection/alert_system.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/sound_files.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

using AudioFileInput = testing::AppFixture;

// Cuts the leading bracketed stamp, so that lines written at different times can be compared:
// "[12:00:01] Root" becomes "Root". A line without a stamp stays as it is.
std::vector<std::string> without_stamps(const std::vector<std::string>& lines) {
    static const std::regex stamp(R"(^\[[^\]]*\] )");
    std::vector<std::string> cut;
    for (const std::string& line : lines) cut.push_back(std::regex_replace(line, stamp, ""));
    return cut;
}

TEST_F(AudioFileInput, AFileGivesTheAlertsOfItsSoundThenFinishesAndStops) {
    testing::Sound sound = testing::tones({{528, 40}, {963, 25}}, 2.0);
    testing::add_noise(sound, 1, 5);
    const std::string path = (scratch.path() / "bowl.wav").string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    // Through the microphone's path: the same frames, one after another.
    const std::vector<int16_t> samples = testing::rounded(sound);
    app->calibrated = true;
    ::testing::internal::CaptureStdout();
    // The last frame is filled up with zeros. At 44100 samples a second and 16384 a frame, 2 s are
    // 88200 samples: five full frames, then one with 6280 samples and 10104 zeros. The file must
    // be cut into the same frames for the alerts to match.
    for (size_t start = 0; start < samples.size(); start += FRAME_SIZE) {
        std::vector<int16_t> frame(FRAME_SIZE, 0);
        std::copy(samples.begin() + long(start), samples.begin() + long(std::min(samples.size(), start + FRAME_SIZE)),
                  frame.begin());
        app->process_frame(frame);
    }
    ::testing::internal::GetCapturedStdout();
    const std::vector<std::string> microphone_alerts = without_stamps(scratch.lines_of(ALERT_LOG_FILE));
    const FrequencyCounts microphone_counts = app->frequency_counts;
    // Two empty lists would compare equal below and prove nothing.
    ASSERT_FALSE(microphone_alerts.empty());
    std::remove((scratch.path() / ALERT_LOG_FILE).c_str());
    // Sets the counts to zero but keeps the keys, because the comparison below covers the keys as
    // well. Writing to keys that exist does not disturb the loop.
    for (auto& entry : app->frequency_counts) app->frequency_counts[entry.first] = 0;

    app->audio.set_play_aloud(false);
    app->use_audio_file(path);
    ASSERT_TRUE(app->audio.using_file());
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    // Waits with the event loop running, since the label changes only while the file plays. The
    // text ends in "0:0" so that any of the first ten seconds matches.
    EXPECT_TRUE(testing::wait_until(
        [&] {
            return app->live_status->live_label()->text().startsWith(
                QString::fromUtf8("Playing bowl.wav \xC2\xB7 0:0"));
        },
        5000))
        << app->live_status->live_label()->text().toStdString();
    EXPECT_TRUE(app->live_status->live_label()->text().endsWith(" of 0:02"));
    // Nothing here calls stop_visualization(): the loop has to end by itself when the file does.
    const bool finished = testing::wait_until([&] { return !app->is_running; }, 15000);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);

    EXPECT_EQ(without_stamps(scratch.lines_of(ALERT_LOG_FILE)), microphone_alerts);
    EXPECT_EQ(app->frequency_counts, microphone_counts);
    const std::vector<std::string> log = testing::unstamped_lines(app->log_text);
    ASSERT_GE(log.size(), 2u);
    // The file's own message comes before the general stop line, hence the last line but one.
    EXPECT_EQ(log[log.size() - 2], "Finished bowl.wav.");
    EXPECT_EQ(log.back(), "\u23F9 Visualization stopped");
    EXPECT_FALSE(app->audio.is_open());

    // Start plays it again from the start; a device returns to the microphone.
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    // Fresh peaks show that the second run delivers frames, although the first one had read the
    // file to its end.
    EXPECT_TRUE(testing::wait_until([&] { return app->latest_peaks.has_value(); }, 5000));
    app->stop_visualization();
    // On a machine without an input device there is nothing to switch to, so this part is skipped.
    if (const std::optional<int> device = app->audio.device_index()) {
        app->audio.choose_device(*device);
        EXPECT_FALSE(app->audio.using_file());
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(AudioFileInput, AFileThatCannotBeReadIsRefusedWithAMessage) {
    const std::string path = (scratch.path() / "notes.wav").string();
    // The name ends in .wav but the content is plain text, so the refusal has to come from reading
    // the file and not from its name.
    std::ofstream(path) << "not a recording";
    app->use_audio_file(path);
    EXPECT_FALSE(app->audio.using_file());
    EXPECT_NE(root->findChild<QWidget*>("audio_file_failed"), nullptr);
}

// Play aloud switches mid-file: a playback stream comes and goes at once,
// and the frames go on at their pace.
TEST(FileInputAloud, PlayAloudSwitchesWhilePlaying) {
    testing::VirtualRoom room;
    testing::ScratchDir dir;
    const std::string path = (dir.path() / "tone.wav").string();
    testing::write_sound(path, testing::tones({{440, 1000}}, 4.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // PortAudio looks for devices when it is initialized, so the virtual room has to be up before
    // this call.
    ASSERT_EQ(Pa_Initialize(), paNoError);
    {
        // The inner block destroys the input, and with it any open playback stream, before
        // Pa_Terminate().
        FileInput input(path, false);
        // The room may already have streams of its own, so the checks below count from this
        // number.
        const int room_streams = room.playback_streams();
        input.read_frame();
        EXPECT_EQ(room.playback_streams(), room_streams);
        input.set_play_aloud(true);
        input.read_frame();
        EXPECT_TRUE(testing::wait_until([&] { return room.playback_streams() == room_streams + 1; }, 3000));
        input.read_frame();
        input.set_play_aloud(false);
        // The stream has to go without another read_frame(), unlike the switch to aloud, where a
        // frame is read before the check.
        EXPECT_TRUE(testing::wait_until([&] { return room.playback_streams() == room_streams; }, 3000));
        input.set_play_aloud(true);
        input.read_frame();
        EXPECT_TRUE(testing::wait_until([&] { return room.playback_streams() == room_streams + 1; }, 3000));
    }  // closing it while it plays
    Pa_Terminate();
}

TEST(FileInputPace, FramesComeAtThePaceOfTheSound) {
    testing::ScratchDir dir;
    const std::string path = (dir.path() / "tone.wav").string();
    // Exactly three frames of sound, about 1.11 s, so that the fourth read below meets the end
    // with no samples left over.
    testing::write_sound(path, testing::tones({{440, 1000}}, 16384 * 3 / 44100.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    FileInput input(path, false);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 3; ++frame) input.read_frame();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only a lower limit, about 1.10 s: a busy machine may take longer, but frames must not come
    // faster than the sound. The 0.01 s allows for timer error.
    EXPECT_GE(seconds, 3 * 16384 / 44100.0 - 0.01);
    // The end is reported by an exception, not by a frame of silence.
    EXPECT_THROW(input.read_frame(), RecordingEnded);
}

}  // namespace
}  // namespace orvelune
