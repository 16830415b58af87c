#pragma once

#include <QWidget>
#include <functional>

#include "app/live/widget_registry.h"

namespace orvelune {

class Figure;

// Builds the panel layer of the main window in `root`'s grid: instructions,
// the Start, Stop and Calibrate buttons, the filter box, the hit counters,
// Alert Mode, the status line, the activity log, the alert panel and a view
// of `fig`. Returns the registry of what it made.
WidgetRegistry build_gui(QWidget* root, Figure* fig, std::function<void()> start_callback,
                         std::function<void()> stop_callback, std::function<void()> calibrate_silence);

}  // namespace orvelune
