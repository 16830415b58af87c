// The microphone on a PipeWire desktop, as Debian 12 runs one: pipewire,
// WirePlumber and pipewire-pulse, heard through PipeWire's own ALSA device
// chosen in the Input menu. The tone is heard and alerted, and a PipeWire
// that dies says so once and is heard again after Start once it is back.
#include "support/pipewire_room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>
#include <random>

#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "app/windows/input_menu.h"
#include "app/windows/live_status.h"
#include "core/detection/alert_system.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/process_usage.h"
#include "support/quiet_console.h"
#include "support/text_checks.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::PipeWireRoom;
using testing::wait_until;

// A read that meets a dead PipeWire can run away with memory instead of
// failing; the cap ends it as a crash of this test rather than of whatever
// else the machine runs. The sanitizers reserve far more address space than
// this, so they go without.
void cap_address_space() {
#if !defined(__SANITIZE_ADDRESS__)
    constexpr rlim_t CAP = rlim_t{4} << 30;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > CAP)) {
        limit.rlim_cur = CAP;
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

class PipeWireDesktop : public testing::AppFixture {
protected:
    void SetUp() override {
        if (const std::string reason = PipeWireRoom::unavailable_reason(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        cap_address_space();
        room = std::make_unique<PipeWireRoom>();  // up before the application starts PortAudio
        AppFixture::SetUp();
        QObject::connect(app->fig, &QCustomPlot::afterReplot, app->fig, [this] { ++frames_; });
    }
    void TearDown() override {
        if (app) AppFixture::TearDown();
    }

    InputMenu* input_menu() const {
        return dynamic_cast<InputMenu*>(app->chrome.menu_bar->findChild<QMenu*>("input_menu"));
    }
    // The Input menu's entry for PipeWire's device, as the user sees it.
    QAction* pipewire_entry() const {
        InputMenu* menu = input_menu();
        if (!menu) return nullptr;
        menu->rebuild();
        const QString text = QString::fromStdString(PipeWireRoom::device_name() + " (ALSA)");
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }
    std::vector<std::string> read_errors() const {
        std::vector<std::string> errors;
        for (const std::string& line : testing::unstamped_lines(app->log_text)) {
            if (line.rfind("Audio read error: ", 0) == 0) errors.push_back(line);
        }
        return errors;
    }
    bool frames_arrive() {
        const int before = frames_;
        return wait_until([&] { return frames_ >= before + 2; }, 6000);
    }
    QPushButton* start_button() const { return registry_widget<QPushButton>(app->widgets, "start_btn"); }
    // Plays 528 Hz into the sink, listens from Start until two alerts are
    // in the alert log file, and stops; the first of them names 527.6 Hz.
    void hear_528_tone() {
        room->play_tone(528, 150, 8);
        ::testing::internal::CaptureStdout();
        start_button()->click();
        EXPECT_TRUE(wait_until([&] { return scratch.lines_of(ALERT_LOG_FILE).size() >= 2; }, 6000));
        app->stop_visualization();
        ::testing::internal::GetCapturedStdout();
        const std::vector<std::string> file_lines = scratch.lines_of(ALERT_LOG_FILE);
        ASSERT_FALSE(file_lines.empty());
        EXPECT_THAT(file_lines[0], HasSubstr("] ALERT: " SOLAR_LABEL " " EM_DASH " 527.6 Hz, Magnitude: "));
    }

    std::unique_ptr<PipeWireRoom> room;
    int frames_ = 0;
};

TEST_F(PipeWireDesktop, ToneIsHeardAndAlertedThroughThePipeWireDeviceChosenInTheInputMenu) {
    QAction* entry = pipewire_entry();
    ASSERT_NE(entry, nullptr) << "the Input menu does not list PipeWire's device";
    ::testing::internal::CaptureStdout();
    entry->trigger();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[AudioStream] Using device: pipewire\n");
    EXPECT_EQ(app->audio.device_name(), PipeWireRoom::device_name());
    entry = pipewire_entry();  // the menu as it opens next
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());

    ASSERT_NO_FATAL_FAILURE(hear_528_tone());
    const std::vector<std::string> panel = testing::lines_of(app->alert_text);
    ASSERT_GE(panel.size(), 3u);
    EXPECT_EQ(panel[2].rfind(SOLAR_LABEL ": 527.6 Hz (Mag: ", 0), 0u) << panel[2];
    EXPECT_TRUE(read_errors().empty());
}

TEST_F(PipeWireDesktop, KilledPipeWireIsReportedOnceAndStartHearsItAgainOnceItIsBack) {
    testing::QuietConsole quiet;
    QAction* entry = pipewire_entry();
    ASSERT_NE(entry, nullptr) << "the Input menu does not list PipeWire's device";
    entry->trigger();
    ASSERT_EQ(app->audio.device_name(), PipeWireRoom::device_name());

    std::mt19937 random(20260112);
    constexpr int KILLS = 6;
    for (int kill = 0; kill < KILLS; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        start_button()->click();
        ASSERT_TRUE(frames_arrive());
        if (kill % 2 == 0) {
            // Right after a frame: the stream is between two reads, and the
            // next read finds it cut off.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(app->fig, &QCustomPlot::afterReplot, app->fig, [once, this] {
                QObject::disconnect(*once);
                room->kill_pipewire();
            });
        } else {
            // Most likely while a read waits for samples.
            QTest::qWait(std::uniform_int_distribution<int>(0, 400)(random));
            room->kill_pipewire();
        }
        EXPECT_TRUE(wait_until([&] { return read_errors().size() == static_cast<size_t>(kill + 1); }, 8000));
        QTest::qWait(500);
        const std::vector<std::string> errors = read_errors();
        ASSERT_EQ(errors.size(), static_cast<size_t>(kill + 1));
        // PipeWire's end is seen at once, not by a read that stopped
        // answering and was left behind.
        EXPECT_THAT(errors.back(), Not(HasSubstr("did not answer")));
        EXPECT_TRUE(app->is_running);  // stalled, waiting for Start
        room->restart();
    }
    room->play_tone(741, 150, 8);
    start_button()->click();
    EXPECT_TRUE(frames_arrive());
    EXPECT_TRUE(wait_until([&] { return !scratch.lines_of(ALERT_LOG_FILE).empty(); }, 6000));
    app->stop_visualization();
    ASSERT_FALSE(scratch.lines_of(ALERT_LOG_FILE).empty());
    EXPECT_THAT(scratch.lines_of(ALERT_LOG_FILE).front(), HasSubstr(THROAT_LABEL));
    EXPECT_EQ(read_errors().size(), static_cast<size_t>(KILLS));

    // No read is still stuck on a PipeWire that is gone (the device list
    // could not be read again while one is), and memory stayed put.
    EXPECT_NO_THROW(app->audio.refresh_devices());
    EXPECT_EQ(app->audio.device_name(), PipeWireRoom::device_name());
    EXPECT_LT(testing::resident_kib(), 1024 * 1024);
}

// What the computer plays, read through pipewire-pulse and ALSA's pulse
// device from the monitor of a second sink, a headset plugged in with a
// long name in German and an "&" in it.
class PipeWireSpeakers : public PipeWireDesktop {
protected:
    static constexpr const char* SPEAKERS =
        "Lautsprecher & Kopfh\u00f6rer \u2013 Wohnzimmer, Caf\u00e9 \u201eSch\u00f6ne Gr\u00fc\u00dfe\u201c "
        "(HDMI / DisplayPort 3 \u2013 Digitaler Surround-Ausgang 7.1 am Receiver im Wohnzimmer)";

    void SetUp() override {
        PipeWireDesktop::SetUp();
        if (IsSkipped()) return;
        room->plug_speakers(SPEAKERS);
        room->play_tone(528, 150, 20, /*into_speakers=*/true);
        QAction* microphone = pipewire_entry();
        ASSERT_NE(microphone, nullptr);
        microphone->trigger();
    }
    QAction* speakers_entry() const {
        input_menu()->refresh_outputs();
        for (QAction* action : input_menu()->actions()) {
            if (action->objectName() == "sound_output" && action->text().contains("Lautsprecher")) return action;
        }
        return nullptr;
    }
    size_t solar_lines() const {
        size_t lines = 0;
        for (const std::string& line : scratch.lines_of(ALERT_LOG_FILE))
            lines += line.find(SOLAR_LABEL) != std::string::npos;
        return lines;
    }
    // The microphone hears the silent room; the speakers' entry hears the
    // tone within two frames.
    void listen_to_speakers() {
        start_button()->click();
        QTest::qWait(1500);
        ASSERT_EQ(solar_lines(), 0u) << "the microphone hears the silent room";
        QAction* entry = speakers_entry();
        ASSERT_NE(entry, nullptr) << "pipewire-pulse lists no speakers";
        entry->trigger();
        ASSERT_TRUE(wait_until([&] { return solar_lines() > 0; }, 2500)) << "528 Hz from the speakers";
    }
};

TEST_F(PipeWireSpeakers, AreHeardThroughTheirEntryWhichShowsTheirWholeName) {
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    const int window_width = root->width();
    ASSERT_NO_FATAL_FAILURE(listen_to_speakers());
    const QString whole = QString("Sound of ") + SPEAKERS;
    EXPECT_EQ(QString::fromStdString(app->audio.device_name()), whole);
    EXPECT_EQ(speakers_entry()->text(), QString(whole).replace("&", "&&")) << "the menu shows the name whole";
    EXPECT_TRUE(speakers_entry()->isChecked());
    EXPECT_THAT(scratch.lines_of(ALERT_LOG_FILE).front(),
                HasSubstr("] ALERT: " SOLAR_LABEL " " EM_DASH " 527.6 Hz, Magnitude: "));

    QLabel* status = app->live_status->live_label();
    ASSERT_TRUE(wait_until([&] { return status->text().startsWith("Listening to " + whole); }, 3000))
        << status->text().toStdString();
    QTest::qWait(100);
    EXPECT_EQ(root->width(), window_width) << "the name does not widen the window";
    EXPECT_LE(status->minimumSizeHint().width(), status->width());
    EXPECT_LT(status->width(), status->fontMetrics().horizontalAdvance(status->text())) << "the name is elided";
    EXPECT_TRUE(status->toolTip().startsWith("Listening to " + whole)) << "and whole in its tooltip";
    app->stop_visualization();
    EXPECT_TRUE(read_errors().empty());
}

TEST_F(PipeWireSpeakers, UnpluggedWhileListeningStopTheLoopWithOneMessage) {
    ASSERT_NO_FATAL_FAILURE(listen_to_speakers());
    room->unplug_speakers();
    ASSERT_TRUE(wait_until([&] { return !app->is_running; }, 4000)) << "the loop stops as Stop stops it";
    const QString gone = QString("Sound of ") + SPEAKERS + " is no longer there.";
    EXPECT_EQ(app->log_text->toPlainText().count(gone), 1) << app->log_text->toPlainText().toStdString();
    EXPECT_TRUE(read_errors().empty());
    EXPECT_EQ(speakers_entry(), nullptr) << "the menu no longer lists them";
    EXPECT_FALSE(app->audio.output().has_value());
}

TEST_F(PipeWireSpeakers, AKilledPipeWireWhileListeningIsOneReadError) {
    testing::QuietConsole quiet;
    ASSERT_NO_FATAL_FAILURE(listen_to_speakers());
    room->kill_pipewire();
    EXPECT_TRUE(wait_until([&] { return read_errors().size() == 1; }, 8000));
    QTest::qWait(800);
    EXPECT_EQ(read_errors().size(), 1u);
    EXPECT_EQ(app->log_text->toPlainText().count("no longer there"), 0) << "a dead server is not an unplugged output";
    app->stop_visualization();
}

}  // namespace
}  // namespace orvelune
