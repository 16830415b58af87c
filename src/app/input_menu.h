#pragma once

#include <QMenu>
#include <functional>

namespace orvelune {

class AudioStream;

// The Input menu: one entry per input device with its host API, the one in
// use checked, and "Refresh devices" below them. The list is read each time
// the menu opens.
class InputMenu : public QMenu {
public:
    InputMenu(const AudioStream& audio, std::function<void(int)> choose, std::function<void()> refresh,
              QWidget* parent = nullptr);

    void rebuild();

private:
    const AudioStream& audio_;
    std::function<void(int)> choose_;
    std::function<void()> refresh_;
};

}  // namespace orvelune
