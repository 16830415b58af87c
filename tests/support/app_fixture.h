#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "audio_visualizer_app.h"
#include "support/scratch_dir.h"
#include "widget_families.h"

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
