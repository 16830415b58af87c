// The status bar: live state, stall, calibration progress and test tones.
#include "app/windows/live_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <regex>

#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/virtual_room.h"

namespace orvelune {
namespace {

using ::testing::ElementsAre;
using testing::wait_until;

std::string text_of(const QLabel* label) {
    return label->text().toStdString();
}

// The texts a label showed, each at the moment it appeared.
class ShownTexts : public QObject {
public:
    // The filter only sees events sent after this call, so the object must exist before the label
    // first appears.
    explicit ShownTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // The text is read at the moment of the Show event, so it has to be set before the label
        // is made visible. A text changed while the label is already visible sends no Show and is
        // not recorded.
        if (event->type() == QEvent::Show) shown.push_back(text_of(label_));
        if (event->type() == QEvent::Hide) shown.push_back("(hidden)");
        // Returning false passes the event on to the label; true would swallow it here.
        return false;
    }
    std::vector<std::string> shown;

private:
    QLabel* label_;
};

using LiveStatusBar = testing::AppFixture;

TEST_F(LiveStatusBar, StoppedThenStalledWhenNoFrameComesForTwoSeconds) {
    root->show();
    EXPECT_EQ(text_of(app->live_status->live_label()), "Stopped");
    app->is_running = true;  // as Start leaves it when the stream then fails every read
    app->live_status->loop_started();
    app->animate();
    // The match is exact: with nothing after "Listening on ", the bar has no device name to give
    // in this fixture.
    EXPECT_EQ(text_of(app->live_status->live_label()), "Listening on ");
    // The limit of 4 s leaves twice the 2 s that the stall itself needs.
    ASSERT_TRUE(wait_until([&] { return text_of(app->live_status->live_label()) == "No sound frames for 2 s"; }, 4000));
    EXPECT_THAT(app->live_status->live_label()->styleSheet().toStdString(), ::testing::HasSubstr("color"));
    app->stop_visualization();
    EXPECT_EQ(text_of(app->live_status->live_label()), "Stopped");
    // Stop has to take back the colour as well as the text, or "Stopped" would go on looking like
    // a stall.
    EXPECT_EQ(app->live_status->live_label()->styleSheet(), "");
}

TEST_F(LiveStatusBar, FailingTestTonesShowTheFirstToneThenClear) {
    root->show();
    ShownTexts tone(app->live_status->tone_label());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    app->start_frequency_generators_thread();
    EXPECT_TRUE(wait_until([&] { return tone.shown.size() >= 2; }, 5000));
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    // ElementsAre wants exactly these two entries, so a label that came back for a later tone
    // after hiding would fail here.
    EXPECT_THAT(tone.shown, ElementsAre("Test tone 1 of 9: 172 Hz", "(hidden)"));
    EXPECT_FALSE(app->live_status->tone_label()->isVisible());
}

class LiveStatusInRoom : public testing::AppFixture {
protected:
    // As a member of the fixture, the room is built before SetUp runs and is destroyed only after
    // TearDown.
    testing::VirtualRoom room;
};

TEST_F(LiveStatusInRoom, NamesTheDeviceAtOnceThenCountsFramesAndCalibration) {
    root->show();
    const testing::QuietConsole quiet;
    app->start_visualization();
    QTest::qWait(600);  // one status refresh at most
    const std::string device = app->audio.device_name();
    ASSERT_FALSE(device.empty());
    EXPECT_THAT(text_of(app->live_status->live_label()), ::testing::StartsWith("Listening on " + device));
    // A frame takes 0.37 s to arrive, so a steady loop reads about 2.7 a second.
    const std::regex steady("Listening on .* \xC2\xB7 (2\\.[4-9]|3\\.0) frames/s");
    // regex_match has to cover the whole text, so neither a stall message nor a rate outside 2.4
    // to 3.0 passes. One frame in 0.37 s gives 1 / 0.37 = 2.7.
    EXPECT_TRUE(wait_until([&] { return std::regex_match(text_of(app->live_status->live_label()), steady); }, 6000))
        << text_of(app->live_status->live_label());

    app->calibrate_silence();
    EXPECT_EQ(text_of(app->live_status->calibration_label()), "Calibrating in silence: 0 of 30");
    EXPECT_TRUE(app->live_status->calibration_bar()->isVisible());
    // The value has to be seen while it is exactly 15. At 0.37 s a frame it stays there for about
    // a third of a second, and is reached after some 5.6 s of the 20 s allowed.
    EXPECT_TRUE(wait_until([&] { return app->live_status->calibration_bar()->value() == 15; }, 20000));
    EXPECT_EQ(text_of(app->live_status->calibration_label()), "Calibrating in silence: 15 of 30");
    EXPECT_TRUE(wait_until([&] { return app->calibrated; }, 20000));
    EXPECT_FALSE(app->live_status->calibration_bar()->isVisible());
    EXPECT_FALSE(app->live_status->calibration_label()->isVisible());
    app->stop_visualization();
}

}  // namespace
}  // namespace orvelune
