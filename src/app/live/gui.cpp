/*
 * Builds the live window's control panel on one grid and hands back a registry through which other
 * code reaches the widgets by name. build_gui() creates and places everything, leaving the filter
 * box, the counters and the alert panel to helpers. Buttons run the callbacks passed in, except
 * the two filter arrows, which are only registered here. Changing numbers and texts live in shared
 * value objects whose watchers write them to the labels, so code that holds the value need not
 * touch the label.
 */
#include "app/live/gui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "app/widgets/counter_box.h"
#include "app/widgets/event_guard.h"
#include "app/widgets/figure.h"
#include "app/widgets/grid_placement.h"
#include "app/widgets/text_box.h"
#include "app/widgets/widget_families.h"
#include "core/detection/config.h"

namespace orvelune {

namespace {

// The panel's copy of the figure is a thumbnail, so the bottom row stays
// within a laptop screen.
constexpr double MIRROR_SCALE = 0.3;
// Alerts are what the window is for: on a small screen the panel keeps
// this many lines.
constexpr int ALERT_PANEL_LEAST_LINES = 6;
// The boxes keep the newest lines up to this many; the alert log file keeps
// every line.
constexpr int LOG_BOX_LINE_CAP = 20000;

// Reuses a grid that root already has, keeping its spacing and margins. Otherwise root must have
// no layout at all, since Qt does not install a second one on a widget.
QGridLayout* grid_of(QWidget* root) {
    if (auto* grid = qobject_cast<QGridLayout*>(root->layout())) return grid;
    auto* grid = new QGridLayout(root);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    return grid;
}

QGridLayout* inner_grid(QWidget* box, int margin_x, int margin_y) {
    auto* grid = new QGridLayout(box);
    grid->setSpacing(0);
    grid->setContentsMargins(margin_x, margin_y, margin_x, margin_y);
    return grid;
}

// Returns the pointer it was given, with its type, so that a widget can be created, marked and
// assigned in one expression.
template <typename W>
W* classic(W* widget) {
    set_widget_family(widget, WidgetFamily::Classic);
    return widget;
}

template <typename W>
W* themed_classic(W* widget) {
    set_widget_family(widget, WidgetFamily::ThemedClassic);
    return widget;
}

// Measures with the font the widget has at the time of the call, so a font set later is not
// allowed for. With a zero 8 pixels wide, 4 characters give 32, and the strength display adds 4 to
// make 36.
int char_width(const QWidget* widget, int chars) {
    return widget->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars;
}

// The button is also the connection's context object, so the connection ends when the button is
// destroyed.
QPushButton* command_button(const QString& text, QWidget* parent, std::function<void()> command) {
    auto* button = classic(new QPushButton(text, parent));
    QObject::connect(button, &QPushButton::clicked, button, guarded(std::move(command)));
    return button;
}

// Expects a box without a layout and leaves three entries in the registry, which build_gui()
// passes on.
void build_filter_box(QGroupBox* box, WidgetRegistry& registry) {
    QGridLayout* grid = inner_grid(box, 10, 10);
    auto strength = std::make_shared<IntValue>(STARTING_FILTER_STRENGTH);

    place(grid, themed_classic(new QLabel("Strength:", box)), {0, 0}, Stick::None, padding(0, 0));

    auto* display = themed_classic(new QLabel(box));
    display->setAlignment(Qt::AlignCenter);
    display->setFixedWidth(char_width(display, 4) + 4);
    // The watcher holds a bare pointer to the label, so the value must not be changed once the
    // label is gone.
    strength->watch([display](const int& value) { display->setText(QString::number(value)); });
    place(grid, display, {0, 1}, Stick::None, padding(0, 0));

    auto* increase = themed_classic(new QPushButton(QString::fromUtf8("\u25B2"), box));
    increase->setFixedWidth(char_width(increase, 3) + 12);
    place(grid, increase, {0, 2}, Stick::None, QMargins(5, 0, 0, 0));

    auto* decrease = themed_classic(new QPushButton(QString::fromUtf8("\u25BC"), box));
    decrease->setFixedWidth(char_width(decrease, 3) + 12);
    place(grid, decrease, {0, 3}, Stick::None, padding(0, 0));

    registry["filter_strength_var"] = strength;
    // Stored as a plain QWidget pointer, so a reader that needs button functions has to cast it
    // back.
    registry["increase_btn"] = static_cast<QWidget*>(increase);
    registry["decrease_btn"] = static_cast<QWidget*>(decrease);
}

// Makes one counter for each distinct label, however many bands share it. If two rows carry the
// same label, first in red and then in blue, there is a single counter, and it is blue. The label,
// its text value and its count are filed in three maps under that same key, so a new counter needs
// an entry in each.
void build_counters(CounterBox* box, WidgetRegistry& registry) {
    OrderedMap<std::string> colors;  // label -> colour of the last row carrying it
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) colors[band.label] = band.color;

    FrequencyCounts counts;
    CounterVars vars;
    CounterLabels labels;
    for (const auto& [label, color] : colors) {
        counts[label] = 0;
        auto text = std::make_shared<TextValue>(label + ": 0");
        vars[label] = text;
        auto* counter = classic(new CounterLabel(label, box));
        counter->setStyleSheet(QString("color: %1; background-color: black;").arg(QString::fromStdString(color)));
        text->watch([counter](const std::string& value) { counter->set_counter_text(QString::fromStdString(value)); });
        box->add(counter);
        labels[label] = counter;
    }
    // Comes after the loop so that all counters are in the box; the argument is Qt's largest
    // widget size, which in practice sets no bound.
    box->fit_to(QWIDGETSIZE_MAX);
    registry["counter_labels"] = labels;
    registry["counter_vars"] = vars;
    registry["frequency_counts"] = counts;
}

TextBox* build_alert_panel(QWidget* root) {
    auto* panel = classic(new TextBox(100, 10, root, ALERT_PANEL_LEAST_LINES));
    panel->setFont(QFont("Courier", 10));
    panel->setStyleSheet("QPlainTextEdit { background-color: black; color: white; }");
    panel->setWordWrapMode(QTextOption::WrapAnywhere);
    // Past the cap Qt drops blocks from the top, so the heading appended below is the first thing
    // to go in a long session.
    panel->setMaximumBlockCount(LOG_BOX_LINE_CAP);
    panel->append_text(QString::fromUtf8("\u26A1 Frequency Alert Log \u26A1\n\n"));
    return panel;
}

}  // namespace

// The callbacks are moved into their buttons. fig must not be null, as its size hint is read to
// size the thumbnail.
WidgetRegistry build_gui(QWidget* root, Figure* fig, std::function<void()> start_callback,
                         std::function<void()> stop_callback, std::function<void()> calibrate_silence) {
    QGridLayout* grid = grid_of(root);
    WidgetRegistry registry;
    const QMargins label_pad = padding(2, 2);

    place(grid, classic(new QLabel("Instructions", root)), {1, 2, 1, 2}, Stick::None, label_pad);
    place(grid, classic(new QLabel("1 - Click Start Simulation Button", root)), {1, 3, 1, 2}, Stick::None, label_pad);
    place(grid, classic(new QLabel("2 - Click Calibrate In Silence Button", root)), {2, 3, 1, 2}, Stick::None,
          label_pad);
    place(grid, classic(new QLabel("3 - Play music, talk, etc.", root)), {3, 3, 1, 2}, Stick::None, label_pad);
    place(grid, classic(new QLabel("4 - Click Generate Review Button.", root)), {1, 4, 1, 2}, Stick::None, label_pad);
    place(grid, classic(new QLabel("5 - Click AI Review Button.", root)), {2, 4, 1, 2}, Stick::None, label_pad);
    place(grid, classic(new QLabel("6 - Paste in text box and press enter.", root)), {3, 4, 1, 2}, Stick::None,
          label_pad);

    QPushButton* calibrate = command_button("Calibrate in Silence", root, std::move(calibrate_silence));
    place(grid, calibrate, {0, 3}, Stick::None, padding(0, 0));
    QPushButton* start = command_button("Start Visualization", root, std::move(start_callback));
    place(grid, start, {0, 1}, Stick::None, padding(10, 5));
    QPushButton* stop = command_button("Stop Visualization", root, std::move(stop_callback));
    place(grid, stop, {0, 2}, Stick::None, padding(10, 5));
    // The themed control bar lies over these three: unseen, they must not
    // take the keyboard's focus either.
    for (QPushButton* covered : {calibrate, start, stop}) covered->setFocusPolicy(Qt::NoFocus);

    auto* filter_box = themed_classic(new QGroupBox("Filter Sensitivity", root));
    build_filter_box(filter_box, registry);
    place(grid, filter_box, {0, 4}, Stick::West, padding(10, 5));

    auto* counter_box = classic(new CounterBox("Frequency Detection Count", root));
    counter_box->setObjectName("counter_box");
    // The selectors name this one box, so its border and margin do not spread to the widgets
    // inside it. The top margin makes room for the title, which is placed in it.
    counter_box->setStyleSheet(
        "QGroupBox#counter_box { background-color: black; color: white; border: 1px solid "
        "#565B5E; margin-top: 1.4ex; }"
        "QGroupBox#counter_box::title { subcontrol-origin: margin; left: 8px; }");
    build_counters(counter_box, registry);
    place(grid, counter_box, {5, 3}, Stick::WestEast, padding(10, 0));

    // The link runs one way: toggling the box sets the value, but nothing here moves the box when
    // other code sets the value. Both start as off.
    auto alert_var = std::make_shared<BoolValue>(false);
    auto* alert_checkbox = classic(new QCheckBox("Alert Mode", root));
    QObject::connect(alert_checkbox, &QCheckBox::toggled, alert_checkbox,
                     [alert_var](bool checked) { alert_var->set(checked); });
    place(grid, alert_checkbox, {2, 0, 1, 2}, Stick::None, padding(0, 0));

    auto* status = classic(new QLabel("Status: Ready", root));
    place(grid, status, {3, 0, 1, 2}, Stick::None, padding(10, 0));

    auto* log_text = classic(new TextBox(100, 20, root));
    log_text->setWordWrapMode(QTextOption::WordWrap);
    log_text->setMaximumBlockCount(LOG_BOX_LINE_CAP);
    place(grid, log_text, {5, 0, 1, 2}, Stick::None, padding(0, 0));

    TextBox* alert_text = build_alert_panel(root);
    place(grid, alert_text, {6, 0, 1, 2}, Stick::All, padding(0, 5));

    // Sized once from the figure's hint: a hint of 1000 by 600 gives a thumbnail of 300 by 180.
    auto* panel_canvas = classic(new FigureMirror(fig, fig->sizeHint() * MIRROR_SCALE, root));
    place(grid, panel_canvas, {6, 3, 1, 2}, Stick::None, padding(10, 5));

    // The caller gets this registry, not the one the helpers filled. A key added in
    // build_filter_box() or build_counters() must therefore be copied here too, or it never leaves
    // this function. Assigning the entries here also sets their sequence apart from the order in
    // which the widgets were built.
    WidgetRegistry ordered;
    ordered["start_button"] = static_cast<QWidget*>(start);
    ordered["stop_button"] = static_cast<QWidget*>(stop);
    ordered["alert_var"] = alert_var;
    ordered["alert_checkbox"] = static_cast<QWidget*>(alert_checkbox);
    ordered["status_label"] = static_cast<QWidget*>(status);
    ordered["log_text"] = static_cast<QWidget*>(log_text);
    ordered["alert_text"] = static_cast<QWidget*>(alert_text);
    for (const char* key : {"filter_strength_var", "increase_btn", "decrease_btn"}) ordered[key] = registry[key];
    ordered["canvas"] = static_cast<QWidget*>(panel_canvas);
    ordered["counter_labels"] = registry["counter_labels"];
    ordered["calibrate_button"] = static_cast<QWidget*>(calibrate);
    ordered["counter_vars"] = registry["counter_vars"];
    ordered["frequency_counts"] = registry["frequency_counts"];
    return ordered;
}

}  // namespace orvelune
