#pragma once

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QTest>
#include <memory>
#include <vector>

#include "app/live/main.h"
#include "app/widgets/figure.h"
#include "app/widgets/widget_families.h"
#include "support/scratch_dir.h"

namespace orvelune::testing {

// The application on a hidden main window, in a scratch working directory.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        root = std::make_unique<ThemedWindow>();
        app = std::make_unique<AudioVisualizerApp>(root.get());
        construction_output = ::testing::internal::GetCapturedStdout();
    }
    // Shows the main window at `size` once its layout has settled.
    void show_settled(QSize size) {
        root->resize(size);
        root->show();
        settle_layout();
    }
    // Turns the event loop until the page, the figure and the counters have
    // kept their places for a few turns: the scroll area fits the page to its
    // viewport in steps.
    void settle_layout() {
        const QWidget* counters = app->frame->findChild<QWidget*>("counter_box");
        std::vector<QRect> last;
        for (int turn = 0, steady = 0; turn < 200 && steady < 3; ++turn) {
            QTest::qWait(5);
            const std::vector<QRect> now = {app->chrome.scroller->widget()->geometry(), app->fig->geometry(),
                                            counters->geometry()};
            steady = now == last ? steady + 1 : 0;
            last = now;
        }
    }
    void TearDown() override {
        // PortAudio lists devices when it starts, so the next test's
        // application must find it stopped.
        app->audio.terminate();
    }

    ScratchDir scratch;
    std::unique_ptr<ThemedWindow> root;
    std::unique_ptr<AudioVisualizerApp> app;
    std::string construction_output;
};

}  // namespace orvelune::testing
