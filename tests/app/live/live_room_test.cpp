// The live loop and calibration against the real PortAudio, listening to a
// private sound server's virtual room.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <functional>
#include <sstream>

#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/signal/frame_analysis.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using testing::unstamped_lines;
using testing::wait_until;

std::vector<std::string> activity(const AudioVisualizerApp& app) {
    return unstamped_lines(app.log_text);
}

class LiveRoom : public testing::AppFixture {
protected:
    testing::VirtualRoom room;  // up before the application starts PortAudio
};

TEST_F(LiveRoom, ToneAtRoomLevelIsAlertedInItsColourAndMarked) {
    // Makes sure that PortAudio found the virtual room's microphone, as the rest of the test would
    // fail for the wrong reason without it.
    ASSERT_THAT(construction_output, HasSubstr("[AudioStream] Using device: "));
    room.play_tone(528, 150, 8);
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    // A frame lasts 16384 / 44100 = 0.37 s, so two alerts need under a second of sound and the
    // limit leaves room for a slow start.
    EXPECT_TRUE(wait_until([&] { return scratch.lines_of(ALERT_LOG_FILE).size() >= 2; }, 6000));
    app->stop_visualization();
    ::testing::internal::GetCapturedStdout();

    const std::vector<std::string> file_lines = scratch.lines_of(ALERT_LOG_FILE);
    ASSERT_FALSE(file_lines.empty());
    EXPECT_THAT(file_lines[0], HasSubstr("] ALERT: " SOLAR_LABEL " " EM_DASH " 527.6 Hz, Magnitude: "));
    // Index 2 skips the panel's heading and the empty line after it.
    const std::string first_panel_line = testing::lines_of(app->alert_text)[2];
    EXPECT_EQ(first_panel_line.rfind(SOLAR_LABEL ": 527.6 Hz (Mag: ", 0), 0u) << first_panel_line;
    EXPECT_EQ(testing::color_of_line(app->alert_text, first_panel_line), QColor("yellow"));
    ASSERT_TRUE(app->latest_peaks);
    // One marker for each peak of the latest frame: markers of earlier frames would make the
    // plot's item count larger.
    EXPECT_EQ(app->fig->itemCount(), static_cast<int>(app->latest_peaks->size()));

    const std::vector<std::string> log = activity(*app);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "\xE2\x96\xB6\xEF\xB8\x8F Visualization started");
    EXPECT_EQ(log.back(), "\xE2\x8F\xB9 Visualization stopped");
    EXPECT_EQ(app->frequency_counts[SOLAR_LABEL], 0);  // not calibrated
}

// The console lines carry each calibration frame's 20-1200 Hz energy, and that
// sum is linear: the baseline's energy must be the mean of the printed ones.
TEST_F(LiveRoom, CalibrationAveragesExactlyTheFramesItReadThenCountingStarts) {
    room.play_noise(30, 40, 7);
    room.play_tone(432, 40, 40);
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    app->calibrate_silence();
    app->calibrate_silence();  // ignored: one calibration at a time
    // The button is disabled as long as the calibration runs and enabled again at its end, checked
    // below.
    EXPECT_FALSE(app->calibrate_button->isEnabled());
    // Thirty frames of 0.37 s take about 11 s, well inside the limit.
    const bool finished = wait_until([&] { return app->calibrated; }, 45000);
    // Ends the capture before the assertion, so that a timeout does not leave standard output
    // redirected for later tests.
    const std::string output = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(app->calibrate_button->isEnabled());
    EXPECT_FALSE(app->calibration_in_progress);

    std::istringstream lines(output);
    std::vector<double> energies;
    const std::string prefix = "[Calibration] Baseline chakra energy: ";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) == 0) energies.push_back(std::stod(line.substr(prefix.size())));
    }
    // The mean below divides by a fixed 30, so the number of lines has to be right first.
    ASSERT_EQ(energies.size(), 30u);
    double mean = 0;
    for (double energy : energies) mean += energy / 30;
    // A silent frame is transformed just to get the frequency of each bin, which band_energy needs
    // beside the baseline's values.
    const Spectrum axis = compute_fft(std::vector<double>(FRAME_SIZE, 0.0));
    ASSERT_TRUE(app->baseline_fft);
    EXPECT_NEAR(band_energy(axis.freqs, *app->baseline_fft, 20, 1200), mean, 0.01);
    // Rules out a silent room, where a baseline of zeros would match a mean of zero.
    EXPECT_GT(mean, 1000);

    const std::vector<std::string> log = activity(*app);
    // The second request must not announce itself, so the message stands in the log once.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Calibrating... Please stay silent."), 1);
    EXPECT_THAT(log, Contains("\xE2\x9C\x85 Baseline noise profile calibrated."));

    // Sets the counts back to 0, so that a count above 0 can come just from the new tone. The
    // baseline, made with 432 Hz in the room, stays in use.
    app->clear_all();
    room.stop_playing();
    room.play_tone(528, 150, 8);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(wait_until([&] { return app->frequency_counts[SOLAR_LABEL] > 0; }, 6000));
    app->stop_visualization();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(app->counter_vars[SOLAR_LABEL]->get(),
              SOLAR_LABEL ": " + std::to_string(app->frequency_counts[SOLAR_LABEL]));
}

TEST_F(LiveRoom, StopDuringCalibrationFailsItAndKeepsTheLastFrame) {
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    app->calibrate_silence();
    // The baseline gets a value while the calibration is still going on, which is the moment
    // wanted for the stop. A timeout shows up in the checks below.
    wait_until([&] { return app->baseline_fft.has_value(); }, 5000);
    app->stop_visualization();
    // The calibration does not end inside stop_visualization: it ends when its next read finds the
    // stream closed, hence the wait.
    const bool ended = wait_until([&] { return !app->calibration_in_progress; }, 3000);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_THAT(activity(*app), Contains("Calibration failed: Audio stream not open."));
    // A baseline can therefore exist without a completed calibration: the calibrated flag, not the
    // baseline's presence, tells whether one succeeded.
    EXPECT_FALSE(app->calibrated);
    EXPECT_TRUE(app->baseline_fft);
    EXPECT_TRUE(app->calibrate_button->isEnabled());
}

TEST_F(LiveRoom, LostSoundServerStallsTheLoopUntilStartAgain) {
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    QTest::qWait(1000);
    room.stop_daemon();
    // Counts by the start of the line, since the rest of the message depends on what the audio
    // library reports.
    const auto read_errors = [&] {
        const std::vector<std::string> log = activity(*app);
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& line) { return line.rfind("Audio read error: ", 0) == 0; });
    };
    EXPECT_TRUE(wait_until([&] { return read_errors() == 1; }, 5000));
    // More than two frame lengths of 0.37 s, enough for a second error if the chain were still
    // reading.
    QTest::qWait(800);
    EXPECT_EQ(read_errors(), 1);
    // The flag stays on after the failure, so the later start has to open the stream again even
    // though the loop counts as running.
    EXPECT_TRUE(app->is_running);

    room.start_daemon();
    room.play_tone(741, 150, 6);
    app->start_visualization();
    EXPECT_TRUE(wait_until([&] { return scratch.lines_of(ALERT_LOG_FILE).size() >= 1; }, 6000));
    app->stop_visualization();
    ::testing::internal::GetCapturedStdout();
    // Nothing played before the server was lost, so the first alert in the file comes from the
    // restarted loop.
    EXPECT_THAT(scratch.lines_of(ALERT_LOG_FILE).front(), HasSubstr(THROAT_LABEL));
}

// The program's own test tones, played through the speaker and heard by its
// microphone 40 dB down, as a room microphone would.
TEST_F(LiveRoom, OwnTestTonesAreHeardCountedAndNamedInTheReview) {
    room.set_microphone_gain_db(-40);
    ::testing::internal::CaptureStdout();
    app->start_visualization();
    // Calibration comes before the tones: counting needs it, and the tones must not become part of
    // the baseline.
    app->calibrate_silence();
    ASSERT_TRUE(wait_until([&] { return app->calibrated; }, 45000));
    app->start_frequency_generators_thread();
    // Reads the alert file afresh at each call, so it can be polled while the loop appends to it.
    const auto heard = [&](const char* band) {
        const std::vector<std::string> lines = scratch.lines_of(ALERT_LOG_FILE);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(band) != std::string::npos; });
    };
    // These three bands belong to 528, 741 and 963 Hz, the last entries of TEST_FREQUENCIES, so
    // the wait has to outlast the tones before them.
    const bool all_heard =
        wait_until([&] { return heard(SOLAR_LABEL) && heard(THROAT_LABEL) && heard(CROWN_LABEL); }, 60000);
    app->stop_visualization();
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Each frame prints diagnostics, so a failure shows just the last 3000 characters.
    EXPECT_TRUE(all_heard) << output.substr(output.size() > 3000 ? output.size() - 3000 : 0);
    EXPECT_THAT(output, HasSubstr("Playing 963 Hz"));
    for (const char* label : {SOLAR_LABEL, THROAT_LABEL, CROWN_LABEL}) EXPECT_GT(app->frequency_counts[label], 0);

    ::testing::internal::CaptureStdout();
    QWidget* review = app->show_review();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(review, nullptr);
    const std::string log = app->log_text->toPlainText().toStdString();
    // Takes the text from the last review heading on, so band names logged earlier cannot satisfy
    // the check. Without a heading rfind returns npos and substr throws, which fails the test.
    const std::string summary = log.substr(log.rfind("Review Generated:"));
    for (const char* band : {"528 hz", "741 hz", "963 hz"}) EXPECT_THAT(summary, HasSubstr(band));
}

}  // namespace
}  // namespace orvelune
