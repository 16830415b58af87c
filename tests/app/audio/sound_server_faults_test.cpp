// A sound server that dies or freezes at any moment, with shared memory on
// as desktops run it: the window keeps answering, says what happened once,
// and Start works again once the server is back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

#include "app/widgets/figure.h"
#include "app/widgets/text_box.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/quiet_console.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;
using testing::wait_until;

// The longest the GUI thread went without running its timers while the
// watch was on.
class StallWatch {
public:
    // Each tick takes the time since the tick before and resets the clock, so a GUI thread blocked
    // for 3 s shows as a gap of about 3000 ms instead of the usual 50.
    StallWatch() {
        since_.start();
        QObject::connect(&tick_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
        tick_.start(50);
    }
    // A stall that has only just ended has had no tick to record it, so the time still running
    // counts too.
    qint64 longest_ms() const { return std::max(longest_, since_.elapsed()); }

private:
    QTimer tick_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

class SharedMemoryServer : public testing::AppFixture {
protected:
    // Counts over the whole log, which these tests never clear, so the expected number grows by
    // one with each fault.
    int read_errors() const {
        const std::vector<std::string> log = testing::unstamped_lines(app->log_text);
        return static_cast<int>(std::count_if(
            log.begin(), log.end(), [](const std::string& line) { return line.rfind("Audio read error: ", 0) == 0; }));
    }
    void SetUp() override {
        AppFixture::SetUp();
        QObject::connect(app->fig, &QCustomPlot::afterReplot, app->fig, [this] { ++frames_; });
    }
    // Waits for two replots beyond those already counted, up to 6 s. The signal comes with any
    // replot, so a single one would be weaker proof that the loop runs.
    bool frames_arrive() {
        const int before = frames_;
        return wait_until([&] { return frames_ >= before + 2; }, 6000);
    }

    // Being a member, the room is built before SetUp runs, so it stands before the base fixture's
    // set-up.
    testing::VirtualRoom room{{/*shared_memory=*/true, false}};
    testing::QuietConsole quiet;
    int frames_ = 0;
};

// Even rounds kill the server from within a replot, odd ones after a random delay of up to 800 ms.
// No round presses Stop: each Start but the first comes with the running flag still on from the
// round before.
TEST_F(SharedMemoryServer, KilledAtAnyMomentTheWindowAnswersAndStartResumes) {
    std::mt19937 random(20261215);
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        app->start_visualization();
        ASSERT_TRUE(frames_arrive());
        StallWatch watch;
        if (kill % 2 == 0) {
            // Right after a frame, while the capture stream is between reads.
            auto once = std::make_shared<QMetaObject::Connection>();
            *once = QObject::connect(app->fig, &QCustomPlot::afterReplot, app->fig, [once, this] {
                // Disconnecting first makes this a single shot; otherwise the replots of later
                // rounds would kill the restarted server again. The shared pointer lets the
                // handler reach a connection that is only known once connect has returned.
                QObject::disconnect(*once);
                room.kill_daemon();
            });
        } else {
            QTest::qWait(std::uniform_int_distribution<int>(0, 800)(random));
            room.kill_daemon();
        }
        EXPECT_TRUE(wait_until([&] { return read_errors() == kill + 1; }, 8000));
        // Time for a second error to show up: the wait above ends at the first one and could not
        // tell one report from many.
        QTest::qWait(500);
        EXPECT_EQ(read_errors(), kill + 1);
        EXPECT_LE(watch.longest_ms(), 5000);
        EXPECT_TRUE(app->is_running);
        room.start_daemon();
    }
    app->start_visualization();
    EXPECT_TRUE(frames_arrive());
    app->stop_visualization();
}

TEST_F(SharedMemoryServer, FrozenServerCostsSecondsAndStopAndStartStillWork) {
    for (int freeze = 0; freeze < 10; ++freeze) {
        SCOPED_TRACE("freeze " + std::to_string(freeze));
        app->start_visualization();
        ASSERT_TRUE(frames_arrive());
        StallWatch watch;
        room.pause_daemon();
        EXPECT_TRUE(wait_until([&] { return read_errors() == freeze + 1; }, 8000));
        if (freeze % 2 == 0) app->stop_visualization();  // while the server is still frozen
        // Measured before the server resumes, so that a Stop blocked by the frozen server counts
        // in the longest stall.
        EXPECT_LE(watch.longest_ms(), 5000);
        room.resume_daemon();
    }
    app->start_visualization();
    EXPECT_TRUE(frames_arrive());
    app->stop_visualization();
}

TEST_F(SharedMemoryServer, StartWhileTheServerIsFrozenTellsTheUserInADialog) {
    if (testing::VirtualRoom::on_pipewire()) {
        GTEST_SKIP() << "needs PulseAudio's own server, whose client waits for a frozen server's answer at "
                        "the open; a PipeWire stream opens without waiting, and its read then fails as "
                        "FrozenServerCostsSecondsAndStopAndStartStillWork checks";
    }
    room.pause_daemon();
    StallWatch watch;
    // No timer can tick while this call blocks, so the watch sees its length through the clock
    // still running, not through a tick.
    EXPECT_ANY_THROW(app->start_visualization());
    EXPECT_LE(watch.longest_ms(), 5000);
    auto* dialog = root->findChild<QMessageBox*>("start_failure");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text().toStdString(), "The microphone could not be opened.");
    EXPECT_THAT(dialog->informativeText().toStdString(), HasSubstr("did not answer"));
    EXPECT_FALSE(app->is_running);
    room.resume_daemon();
    app->start_visualization();
    EXPECT_TRUE(frames_arrive());
    app->stop_visualization();
}

}  // namespace
}  // namespace orvelune
