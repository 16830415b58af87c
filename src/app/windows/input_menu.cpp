/*
 * Builds the Input menu afresh from the audio stream's present state and passes the user's choices
 * on through the callbacks given at construction. Each opening rebuilds the entries, so check
 * marks and the enabled state of "Refresh devices" are worked out anew and need no updating in
 * between. The list of sound outputs is the exception: it is kept in outputs_ between openings and
 * fetched again only by refresh_outputs.
 */
#include "app/windows/input_menu.h"

#include <QActionGroup>

#include "app/live/audio_stream.h"
#include "app/widgets/event_guard.h"

namespace orvelune {

namespace {

// A device's name as a menu entry: an "&" in it is shown, not taken for
// the entry's shortcut letter.
QString entry_text(const std::string& name) {
    return QString::fromStdString(name).replace('&', QStringLiteral("&&"));
}

}  // namespace

InputMenu::InputMenu(AudioStream& audio, std::function<void(int)> choose, std::function<void()> refresh,
                     std::function<void()> choose_file, std::function<void(const SoundOutput&)> choose_output,
                     QWidget* parent)
    : QMenu("&Input", parent),
      audio_(audio),
      choose_(std::move(choose)),
      refresh_(std::move(refresh)),
      choose_file_(std::move(choose_file)),
      choose_output_(std::move(choose_output)) {
    setObjectName("input_menu");
    setToolTipsVisible(true);
    connect(this, &QMenu::aboutToShow, this, guarded([this] {
                if (!outputs_) outputs_ = list_sound_outputs();
                rebuild();
            }));
    // This first build runs before the outputs have been asked for, so their section has a heading
    // and no entries until the menu is opened.
    rebuild();
}

void InputMenu::refresh_outputs() {
    outputs_ = list_sound_outputs();
    rebuild();
}

void InputMenu::rebuild() {
    clear();
    // Input devices and sound outputs share this exclusive group, so at most one of them is
    // checked.
    auto* devices = new QActionGroup(this);
    for (const InputDevice& device : audio_.input_devices()) {
        QAction* action = addAction(entry_text(device.name + " (" + device.host_api + ")"));
        action->setCheckable(true);
        // The device index counts only while neither a file nor an output is the source; otherwise
        // an input would look in use beside it.
        action->setChecked(!audio_.using_file() && !audio_.output() && audio_.device_index() == device.index);
        devices->addAction(action);
        // Copies the index, since `device` refers to an element of the loop's list and the entry
        // is triggered later.
        connect(action, &QAction::triggered, this, guarded([this, index = device.index] { choose_(index); }));
    }
    // Must come before the outputs join the same group, or their entries would hide that there are
    // no inputs.
    if (devices->actions().isEmpty()) addAction("No input devices")->setEnabled(false);
    addSection("This computer's sound");
    // Three cases: not asked yet shows nothing, asked without a server shows "(no sound server)",
    // and a server with an empty list shows "(no outputs)".
    if (outputs_ && outputs_->server) {
        for (const SoundOutput& output : outputs_->outputs) {
            QAction* action = addAction(entry_text(sound_of(output)));
            action->setObjectName("sound_output");
            action->setCheckable(true);
            action->setChecked(!audio_.using_file() && audio_.output() && audio_.output()->name == output.name);
            devices->addAction(action);
            // Holds its own copy of the output, because refresh_outputs replaces the list it came
            // from.
            connect(action, &QAction::triggered, this, guarded([this, output] { choose_output_(output); }));
        }
        if (outputs_->outputs.empty()) addAction("(no outputs)")->setEnabled(false);
    } else if (outputs_) {
        addAction("(no sound server)")->setEnabled(false);
    }
    addSeparator();
    QAction* refresh = addAction("&Refresh devices");
    refresh->setObjectName("refresh_devices");
    // The devices can be listed again only while no stream is open.
    const bool listening = audio_.is_open();
    refresh->setEnabled(!listening);
    refresh->setToolTip(listening ? "Stop listening to refresh the devices." : "List the sound devices again.");
    // refresh_ goes first, so the rebuild inside refresh_outputs reads the device list as it
    // stands afterwards.
    connect(refresh, &QAction::triggered, this, guarded([this] {
                refresh_();
                refresh_outputs();
            }));
    addSeparator();
    QAction* file = addAction("Audio &file\u2026");
    file->setObjectName("audio_file");
    file->setCheckable(true);
    file->setChecked(audio_.using_file());
    connect(file, &QAction::triggered, this, guarded([this] { choose_file_(); }));
    QAction* aloud = addAction("&Play aloud");
    aloud->setObjectName("play_aloud");
    aloud->setCheckable(true);
    // Set before the connection below, because setChecked emits toggled and would otherwise call
    // set_play_aloud on every rebuild that finds it on.
    aloud->setChecked(audio_.play_aloud());
    connect(aloud, &QAction::toggled, this, [this](bool on) { guarded([this, on] { audio_.set_play_aloud(on); })(); });
}

}  // namespace orvelune
