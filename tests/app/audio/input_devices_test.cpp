// Choosing the microphone: two null sinks heard as two ALSA capture devices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cmath>

#include "app/windows/input_menu.h"
#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/virtual_room.h"

namespace orvelune {
namespace {

using ::testing::Contains;

class InputDevices : public testing::AppFixture {
protected:
    // Constructed with the fixture, so both microphones exist before SetUp brings up the
    // application and its device list is read.
    testing::VirtualRoom room{{false, /*two_microphones=*/true}};

    // Looks the index up by exact name on every call, because tests cannot assume which index a
    // device gets. The first match wins, and a missing device gives nullopt, which the caller must
    // check before dereferencing.
    std::optional<int> device_named(const std::string& name) const {
        for (const InputDevice& device : app->audio.input_devices()) {
            if (device.name == name) return device.index;
        }
        return std::nullopt;
    }
    double strongest_frequency() const {
        // Analyses whatever data_buffer holds at the moment of the call, so after a change of tone
        // or device the old sound can still win until newer samples have come in. That is why
        // callers poll this value.
        const Spectrum spectrum = compute_fft(app->data_buffer, SAMPLE_RATE);
        const auto peak = std::max_element(spectrum.magnitude.begin(), spectrum.magnitude.end());
        // The peak's offset in magnitude doubles as the index into freqs, so the two must run in
        // parallel. Among equal magnitudes max_element returns the earliest bin.
        return spectrum.freqs[static_cast<size_t>(peak - spectrum.magnitude.begin())];
    }
};

TEST_F(InputDevices, TheInputMenuListsEveryMicrophoneAndChecksTheOneInUse) {
    auto* menu = dynamic_cast<InputMenu*>(app->chrome.menu_bar->findChild<QMenu*>("input_menu"));
    ASSERT_NE(menu, nullptr);
    menu->rebuild();
    std::vector<std::string> entries;
    std::vector<std::string> checked;
    for (QAction* action : menu->actions()) {
        entries.push_back(action->text().toStdString());
        // Below the devices: the recording as input, and whether it plays aloud.
        if (action->objectName() == "audio_file") {
            EXPECT_FALSE(action->isChecked());
        } else if (action->objectName() == "play_aloud") {
            EXPECT_TRUE(action->isChecked()) << "a recording plays aloud unless told not to";
        } else if (action->isChecked()) {
            // Every action other than the two named ones lands here, so the size of 1 asserted
            // below also rules out a stray check mark on an entry that is no device.
            checked.push_back(action->text().toStdString());
        }
    }
    EXPECT_THAT(entries, Contains("orvelune_mic_a (ALSA)"));
    EXPECT_THAT(entries, Contains("orvelune_mic_b (ALSA)"));
    EXPECT_THAT(entries, Contains("&Refresh devices"));
    EXPECT_THAT(entries, Contains("Audio &file\u2026"));
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0], app->audio.device_name() + " (ALSA)");
}

TEST_F(InputDevices, ChoosingTheSecondMicrophoneWhileRunningHearsOnlyItsRoom) {
    const std::optional<int> first = device_named("orvelune_mic_a");
    const std::optional<int> second = device_named("orvelune_mic_b");
    ASSERT_TRUE(first && second);
    app->choose_input_device(*first);
    app->start_visualization();
    room.play_tone(741, 40, 20);
    // Both rooms sound at once and with the same amplitude of 40, so the strongest frequency tells
    // which device is captured: 741 for the first, 528 for the second.
    room.play(testing::sine_samples(528, 40, 20), 1);
    // An idle null sink wakes up with the tone: its first frames can take a
    // second or two.
    const auto hears = [&](double freq) { return std::abs(strongest_frequency() - freq) <= 3; };
    EXPECT_TRUE(testing::wait_until([&] { return hears(741); }, 5000)) << strongest_frequency();

    app->choose_input_device(*second);
    EXPECT_TRUE(app->audio.is_open());
    EXPECT_TRUE(testing::wait_until([&] { return hears(528); }, 5000)) << strongest_frequency();
    QTest::qWait(800);
    // Measured again after a further 800 ms, so a brief hit on 528 during the switch is not
    // enough: the first room's 741 must not come back.
    EXPECT_NEAR(strongest_frequency(), 528, 3) << "only the second room";
    app->stop_visualization();

    // Refreshing keeps the chosen device, and is refused while a stream is open.
    app->audio.refresh_devices();
    EXPECT_EQ(app->audio.device_name(), "orvelune_mic_b");
    app->start_visualization();
    EXPECT_ANY_THROW(app->audio.refresh_devices());
    app->stop_visualization();
}

}  // namespace
}  // namespace orvelune
