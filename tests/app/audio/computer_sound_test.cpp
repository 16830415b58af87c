// The computer's own sound as the input: the monitor of an output of the
// sound server, chosen in the Input menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include "app/audio/sound_outputs.h"
#include "app/widgets/text_box.h"
#include "app/windows/input_menu.h"
#include "app/windows/live_status.h"
#include "core/detection/alert_system.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

// The room is a member, so its sound server is up before SetUp() runs. Its two outputs appear in
// the menu as Room, the default, and Speakers, which index 1 plays into.
class ComputerSound : public testing::AppFixture {
protected:
    // Desktops run their server with shared memory on.
    testing::VirtualRoom room{{/*shared_memory=*/true, /*two_microphones=*/true}};

    InputMenu* menu() const { return dynamic_cast<InputMenu*>(app->chrome.menu_bar->findChild<QMenu*>("input_menu")); }
    // Matches the whole text and gives null when no entry has it, which the tests also use to show
    // that an output is not listed. Look an entry up again after the menu changes instead of
    // keeping the pointer.
    QAction* entry(const QString& text) const {
        for (QAction* action : menu()->actions()) {
            if (action->text() == text) return action;
        }
        return nullptr;
    }
    // Listens to the speakers while they play 528 Hz, until it is heard.
    void listen_to_speakers() {
        room.play(testing::sine_samples(528, 3000, 30), 1);
        menu()->refresh_outputs();
        // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(entry("Sound of Speakers"), nullptr);
        entry("Sound of Speakers")->trigger();
        app->start_visualization();
        ASSERT_TRUE(testing::wait_until([&] { return solar_lines() > 0; }, 3000));
    }
    // Reads the alert log anew at each call. The count grows while the tone is heard, so a count
    // that stands still means it is not.
    size_t solar_lines() const {
        size_t lines = 0;
        for (const std::string& line : scratch.lines_of(ALERT_LOG_FILE))
            lines += line.find(SOLAR_LABEL) != std::string::npos;
        return lines;
    }
};

TEST_F(ComputerSound, TheOutputsAreListedDefaultFirstAndEachNamesItsMonitor) {
    const SoundOutputs found = list_sound_outputs();
    ASSERT_TRUE(found.server);
    // Must stop the test here, since the lines below index both outputs.
    ASSERT_EQ(found.outputs.size(), 2u);
    EXPECT_EQ(found.outputs[0].name, "orvelune_room") << "the default output comes first";
    EXPECT_EQ(found.outputs[0].monitor, "orvelune_room.monitor");
    EXPECT_EQ(sound_of(found.outputs[1]), "Sound of Speakers");

    menu()->refresh_outputs();
    std::vector<std::string> texts;
    for (QAction* action : menu()->actions()) texts.push_back(action->text().toStdString());
    // A text that is missing gets the position texts.size(), so the EXPECT_LT checks below fail
    // when their left entry is not in the menu.
    const auto at = [&](const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) - texts.begin();
    };
    EXPECT_LT(at("orvelune_mic_a (ALSA)"), at("This computer's sound"));
    // Equality, not just order: with Room at position 5, Speakers must be at 6, with nothing
    // between them.
    EXPECT_EQ(at("Sound of Room") + 1, at("Sound of Speakers"));
    EXPECT_LT(at("Sound of Speakers"), at("&Refresh devices"));
}

TEST_F(ComputerSound, ChoosingAnOutputHearsWhatItPlaysAndAMicrophoneGoesBack) {
    room.play(testing::sine_samples(528, 3000, 30), 1);  // into the speakers only
    app->start_visualization();
    // About four frames of 0.37 s, long enough for a tone that reached the microphone to have left
    // an alert line.
    QTest::qWait(1500);
    EXPECT_EQ(solar_lines(), 0u) << "the microphone hears the silent room";

    menu()->refresh_outputs();
    QAction* speakers = entry("Sound of Speakers");
    ASSERT_NE(speakers, nullptr);
    // The loop is running and is not restarted, so this covers switching the input while
    // listening.
    speakers->trigger();
    EXPECT_EQ(app->audio.device_name(), "Sound of Speakers");
    // Within two frames of 0.37 s, and the time to open the stream.
    EXPECT_TRUE(testing::wait_until([&] { return solar_lines() > 0; }, 2500)) << "528 Hz from the speakers";
    EXPECT_TRUE(testing::wait_until(
        [&] { return app->live_status->live_label()->text().startsWith("Listening to Sound of Speakers"); }, 3000))
        << app->live_status->live_label()->text().toStdString();

    menu()->rebuild();
    // Looked up anew after the rebuild: the check mark has to follow the input in use, not the
    // action that was clicked.
    ASSERT_NE(entry("Sound of Speakers"), nullptr);
    EXPECT_TRUE(entry("Sound of Speakers")->isChecked());
    entry("orvelune_mic_a (ALSA)")->trigger();
    // Lets frames that still hold the speakers' sound pass first. The count taken then must not
    // move during the next 1.2 s, about three more frames.
    QTest::qWait(800);
    const size_t heard = solar_lines();
    QTest::qWait(1200);
    EXPECT_EQ(solar_lines(), heard) << "back on the microphone, the speakers are not heard";
    app->stop_visualization();
}

TEST_F(ComputerSound, AnOutputUnpluggedWhileListeningStopsTheLoopWithOneMessage) {
    // The output has to be heard before it is unplugged, or the test would only show that a stream
    // failed to open.
    ASSERT_NO_FATAL_FAILURE(listen_to_speakers());

    room.unplug_second_sink();
    ASSERT_TRUE(testing::wait_until([&] { return !app->is_running; }, 4000)) << "the loop stops as Stop stops it";
    const QString log = app->log_text->toPlainText();
    // Exactly one line: neither repeated for later frames nor joined by the general read error
    // checked next.
    EXPECT_EQ(log.count("Sound of Speakers is no longer there."), 1) << log.toStdString();
    EXPECT_EQ(log.count("Audio read error"), 0);
    EXPECT_EQ(app->chrome.status_bar->currentMessage(), "Sound of Speakers is no longer there.");
    // The test does not refresh the menu here, so the entry must have gone as part of handling the
    // unplugged output.
    EXPECT_EQ(entry("Sound of Speakers"), nullptr) << "the menu no longer lists it";
    EXPECT_NE(entry("Sound of Room"), nullptr);
    EXPECT_FALSE(app->audio.output().has_value()) << "Start listens to the microphone again";
    // Starting again shows that the lost output does not block the next run.
    app->start_visualization();
    EXPECT_TRUE(app->is_running);
    app->stop_visualization();
}

TEST_F(ComputerSound, AKilledServerIsOneReadErrorAsForAMicrophone) {
    ASSERT_NO_FATAL_FAILURE(listen_to_speakers());
    // Counts the message in the whole log, so a second error at any later time shows up too.
    const auto read_errors = [&] { return app->log_text->toPlainText().count("Audio read error: "); };
    room.kill_daemon();
    EXPECT_TRUE(testing::wait_until([&] { return read_errors() == 1; }, 6000)) << read_errors();
    // Waiting for the first error cannot show that it is the last; two more frame times give a
    // repeat the chance to appear.
    QTest::qWait(800);
    EXPECT_EQ(read_errors(), 1);
    EXPECT_EQ(app->log_text->toPlainText().count("no longer there"), 0) << "a dead server is not an unplugged output";
    app->stop_visualization();
    // Brings the server back, so that the fixture is torn down with it running.
    room.start_daemon();
}

TEST_F(ComputerSound, WithoutASoundServerTheSectionSaysSo) {
    room.stop_daemon();
    menu()->refresh_outputs();
    QAction* none = entry("(no sound server)");
    ASSERT_NE(none, nullptr);
    // The entry is a notice in the place of the outputs, so it must not be selectable.
    EXPECT_FALSE(none->isEnabled());
    room.start_daemon();
}

}  // namespace
}  // namespace orvelune
