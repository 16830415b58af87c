// Frames read off the window's thread: the window answers while a frame
// arrives, and every frame read is stepped through once, in order, Stop
// taking the frame on its way.
#include "app/audio/frame_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <random>
#include <regex>
#include <thread>

#include "app/widgets/text_box.h"
#include "core/detection/alert_system.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/sound_files.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"

namespace orvelune {
namespace {

using Clock = std::chrono::steady_clock;
using testing::wait_until;

std::vector<std::string> without_stamps(const std::vector<std::string>& lines) {
    static const std::regex stamp(R"(^\[[^\]]*\] )");
    std::vector<std::string> cut;
    for (const std::string& line : lines) cut.push_back(std::regex_replace(line, stamp, ""));
    return cut;
}

// The frames stepped through so far, told by the alert log file: each
// frame holds another band's tone, so a new band in the file is a new frame.
size_t frames_in(const std::vector<std::string>& alert_lines) {
    size_t frames = 0;
    std::string last_band;
    for (const std::string& line : alert_lines) {
        const std::string band = line.substr(0, line.find(" \xE2\x80\x94 "));
        frames += band != last_band;
        last_band = band;
    }
    return frames;
}

using SteppedFrames = testing::AppFixture;

// A recording whose frames each hold another band's tone, so that a frame
// lost, repeated or stepped out of turn changes the alert lines.
TEST_F(SteppedFrames, EachFrameReadIsSteppedOnceInTurnAndStopTakesTheFrameOnItsWay) {
    const std::vector<double> band_tones = {285, 396, 417, 528, 741, 963, 172, 215};
    testing::Sound sound{44100, 1, {}};
    std::vector<std::vector<int16_t>> frames;
    for (const double tone : band_tones) {
        const std::vector<double> part = testing::tone_samples({{tone, 400}}, FRAME_SIZE);
        sound.samples.insert(sound.samples.end(), part.begin(), part.end());
        frames.push_back(testing::as_int16(part));
    }
    const std::string path = (scratch.path() / "bands.wav").string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    testing::QuietConsole quiet;
    app->calibrated = true;
    app->audio.set_play_aloud(false);
    app->use_audio_file(path);
    const auto stepped = [&] { return frames_in(without_stamps(scratch.lines_of(ALERT_LOG_FILE))); };

    app->start_visualization();
    ASSERT_TRUE(wait_until([&] { return stepped() == 4; }, 5000));
    QTest::qWait(180);  // halfway through the fifth frame
    EXPECT_TRUE(app->capture->reading());
    app->stop_visualization();
    EXPECT_EQ(stepped(), 5u) << "the frame on its way when Stop came is stepped through";
    QTest::qWait(600);
    EXPECT_EQ(stepped(), 5u) << "and none after it";

    app->start_visualization();  // the recording from its start again
    ASSERT_TRUE(wait_until([&] { return stepped() == 8; }, 5000));
    app->stop_visualization();

    const std::vector<std::string> file_lines = without_stamps(scratch.lines_of(ALERT_LOG_FILE));
    std::vector<std::string> panel = testing::lines_of(app->alert_text);
    ASSERT_GE(panel.size(), 2u);
    panel.erase(panel.begin(), panel.begin() + 2);  // the heading, which Clear All takes away
    const FrequencyCounts counts = app->frequency_counts;

    // The same frames stepped through one after another on this thread.
    std::remove((scratch.path() / ALERT_LOG_FILE).c_str());
    app->clear_all();
    for (const size_t count : {5, 3}) {
        for (size_t k = 0; k < count; ++k) app->process_frame(frames[k]);
    }
    EXPECT_EQ(file_lines, without_stamps(scratch.lines_of(ALERT_LOG_FILE)));
    EXPECT_EQ(panel, testing::lines_of(app->alert_text));
    EXPECT_EQ(app->frequency_counts, counts);
}

// An event posted to the window, stamped when posted.
class Question : public QEvent {
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(QEvent::User + 30);
    Question() : QEvent(TYPE), asked(Clock::now()) {}
    Clock::time_point asked;
};

class Answerer : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != Question::TYPE) return QObject::event(event);
        const auto waited = Clock::now() - static_cast<Question*>(event)->asked;
        round_trips_ms.push_back(std::chrono::duration<double, std::milli>(waited).count());
        return true;
    }
    std::vector<double> round_trips_ms;
};

class AnsweringWindow : public testing::AppFixture {
protected:
    testing::VirtualRoom room;  // up before the application starts PortAudio
};

TEST_F(AnsweringWindow, AnswersAtOnceWhileListeningToATone) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr double SLOWER = 4;
#else
    constexpr double SLOWER = 1;
#endif
    constexpr int QUESTIONS = 30;
    room.play_tone(528, 150, 12);
    testing::QuietConsole quiet;
    // One alert line at 527.6 Hz a frame.
    const auto frames = [&] {
        size_t count = 0;
        for (const std::string& line : scratch.lines_of(ALERT_LOG_FILE)) count += line.find(" 527.6 Hz,") != line.npos;
        return count;
    };
    app->start_visualization();
    ASSERT_TRUE(wait_until([&] { return frames() >= 1; }, 5000));
    const size_t frames_before = frames();

    // Asked from another thread at random moments, as a person or a screen
    // reader would, across about fifteen frames.
    Answerer answerer;
    std::thread asker([&answerer] {
        std::mt19937 random(20261216);
        std::uniform_int_distribution<int> pause_ms(80, 300);
        for (int question = 0; question < QUESTIONS; ++question) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(random)));
            QCoreApplication::postEvent(&answerer, new Question);
        }
    });
    const bool answered = wait_until([&] { return answerer.round_trips_ms.size() == QUESTIONS; }, 20000);
    asker.join();
    app->stop_visualization();
    ASSERT_TRUE(answered);
    EXPECT_GE(frames() - frames_before, 10u) << "frames kept coming";

    std::vector<double> sorted = answerer.round_trips_ms;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    EXPECT_LT(median, 20 * SLOWER) << "median round trip in ms";
    EXPECT_LT(sorted.back(), 100 * SLOWER) << "largest round trip in ms";
    RecordProperty("median_round_trip_ms", std::to_string(median));
    RecordProperty("largest_round_trip_ms", std::to_string(sorted.back()));
    std::cerr << "round trips: median " << median << " ms, largest " << sorted.back() << " ms\n";
}

}  // namespace
}  // namespace orvelune
