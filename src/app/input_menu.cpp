/*
 * Builds a menu of input devices from the audio stream's current list and hands the user's choice
 * or a refresh to the callbacks it was given. The list is built once on construction and again
 * before each showing, so device indices from an earlier list are replaced.
 */
#include "input_menu.h"

#include <QActionGroup>

#include "audio_stream.h"
#include "event_guard.h"

namespace orvelune {

InputMenu::InputMenu(const AudioStream& audio, std::function<void(int)> choose, std::function<void()> refresh,
                     QWidget* parent)
    : QMenu("&Input", parent), audio_(audio), choose_(std::move(choose)), refresh_(std::move(refresh)) {
    setObjectName("input_menu");
    connect(this, &QMenu::aboutToShow, this, [this] { rebuild(); });
    rebuild();
}

void InputMenu::rebuild() {
    clear();
    auto* devices = new QActionGroup(this);
    for (const InputDevice& device : audio_.input_devices()) {
        QAction* action = addAction(QString::fromStdString(device.name + " (" + device.host_api + ")"));
        action->setCheckable(true);
        action->setChecked(audio_.device_index() == device.index);
        devices->addAction(action);
        // The index is captured by value, because the device it comes from lives only as long as
        // this loop's list.
        connect(action, &QAction::triggered, this, guarded([this, index = device.index] { choose_(index); }));
    }
    if (devices->actions().isEmpty()) addAction("No input devices")->setEnabled(false);
    addSeparator();
    connect(addAction("&Refresh devices"), &QAction::triggered, this, guarded([this] { refresh_(); }));
}

}  // namespace orvelune
