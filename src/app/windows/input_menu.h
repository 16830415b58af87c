#pragma once

#include <QMenu>
#include <functional>
#include <optional>

#include "app/audio/sound_outputs.h"

namespace orvelune {

class AudioStream;

// The Input menu: one entry per input device with its host API, the one in
// use checked; below them the section "This computer's sound" with one entry
// per output of the sound server ("Sound of …", the default output first);
// "Refresh devices"; then "Audio file…", checked while a recording is the
// input, and "Play aloud". The devices are read each time the menu opens,
// the outputs the first time and on "Refresh devices", since a sound server
// that stopped answering would hold the menu up.
class InputMenu : public QMenu {
public:
    InputMenu(AudioStream& audio, std::function<void(int)> choose, std::function<void()> refresh,
              std::function<void()> choose_file, std::function<void(const SoundOutput&)> choose_output,
              QWidget* parent = nullptr);

    void rebuild();
    // Asks the sound server for its outputs again.
    void refresh_outputs();

private:
    AudioStream& audio_;
    std::function<void(int)> choose_;
    std::function<void()> refresh_;
    std::function<void()> choose_file_;
    std::function<void(const SoundOutput&)> choose_output_;
    std::optional<SoundOutputs> outputs_;
};

}  // namespace orvelune
