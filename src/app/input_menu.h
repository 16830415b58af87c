#pragma once

#include <QMenu>
#include <functional>

namespace orvelune {

class AudioStream;

// The Input menu: one entry per input device with its host API, the one in
// use checked, "Refresh devices" below them, then "Audio file…", checked while
// a recording is the input, and "Play aloud". The list is read each time the
// menu opens.
class InputMenu : public QMenu {
public:
    InputMenu(AudioStream& audio, std::function<void(int)> choose, std::function<void()> refresh,
              std::function<void()> choose_file, QWidget* parent = nullptr);

    void rebuild();

private:
    AudioStream& audio_;
    std::function<void(int)> choose_;
    std::function<void()> refresh_;
    std::function<void()> choose_file_;
};

}  // namespace orvelune
