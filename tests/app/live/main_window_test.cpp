/*
 * Builds the whole main window through the shared fixture and compares it with written-out tables:
 * the place of each widget in the main grid, the registry keys, the counters, the log boxes, and
 * the looks before and after the restyle pass. The grid holds two layers of controls, classic and
 * themed, and some buttons exist in both with the same text, so the tests tell them apart by
 * widget_family or by a cast to the themed type. The last test shows the window and drives it with
 * key presses, walking through it with Tab and starting and stopping the loop with F5.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "app/live/gui.h"
#include "app/widgets/figure.h"
#include "app/widgets/grid_placement.h"
#include "app/widgets/text_box.h"
#include "app/widgets/widget_families.h"
#include "core/detection/config.h"
#include "support/app_fixture.h"
#include "support/quiet_console.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

using ::testing::ElementsAreArray;

// Keeps the order in which the registry lists its entries, so comparing the result checks the
// order of the keys as well as their names.
std::vector<std::string> keys_of(const WidgetRegistry& registry) {
    std::vector<std::string> keys;
    for (const auto& entry : registry) keys.push_back(entry.first);
    return keys;
}

// A name for a widget of the main grid: its kind and its text.
std::string describe(const QWidget* widget, const AudioVisualizerApp& app) {
    // Widgets the app holds in a field are matched by pointer first, because their type alone
    // would not tell the activity log from the alert panel.
    if (widget == app.log_text) return "activity log";
    if (widget == app.alert_text) return "alert panel";
    if (widget == app.fig) return "figure";
    if (dynamic_cast<const FigureMirror*>(widget)) return "figure view";
    // Only buttons and labels take the prefix. It keeps pairs such as "button Start Visualization"
    // and "themed button Start Visualization" apart in the expected list.
    const std::string themed = widget_family(widget) == WidgetFamily::Themed ? "themed " : "";
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) return "box " + box->title().toStdString();
    if (auto* check = qobject_cast<const QCheckBox*>(widget)) return "checkbox " + check->text().toStdString();
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        return themed + "button " + button->text().toStdString();
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) return themed + "label " + label->text().toStdString();
    return "other";
}

// One widget's full placement in the main grid. The field order matters, since the expected table
// fills it by position: name, cell, stick, padding.
struct Expected {
    std::string widget;
    GridCell cell;
    Stick stick;
    QMargins pad;
};

// ElementsAreArray compares rows with this operator, so a new field in Expected goes untested
// until it is added here, and unseen in failure messages until PrintTo writes it.
bool operator==(const Expected& a, const Expected& b) {
    return a.widget == b.widget && a.cell == b.cell && a.stick == b.stick && a.pad == b.pad;
}

// GoogleTest finds this function by its name and argument type, so it has to stay in the namespace
// of Expected. Without it a failed comparison would show the struct as raw bytes. The stick
// appears as its number.
void PrintTo(const Expected& e, std::ostream* out) {
    *out << e.widget << " @(" << e.cell.row << "," << e.cell.column << " span " << e.cell.row_span << "x"
         << e.cell.column_span << ") stick " << static_cast<int>(e.stick) << " pad " << e.pad.left() << ","
         << e.pad.top() << "," << e.pad.right() << "," << e.pad.bottom();
}

// Walks the frame's children and looks up each one's placement in the grid, so the result carries
// both where a widget sits and what it lies on top of.
std::vector<Expected> grid_in_stacking_order(const AudioVisualizerApp& app) {
    auto* grid = qobject_cast<QGridLayout*>(app.frame->layout());
    std::vector<Expected> found;
    // Siblings are listed bottom to top, so this is also the creation order.
    for (QObject* child : app.frame->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // The layout is itself a child object of the frame but no widget, so it is passed over
        // here. Widgets for which placement_of finds no place in the grid are left out below.
        if (!widget) continue;
        const std::optional<Placement> placement = placement_of(grid, widget);
        if (placement) found.push_back({describe(widget, app), placement->cell, placement->stick, placement->pad});
    }
    return found;
}

using MainWindow = testing::AppFixture;

TEST_F(MainWindow, GridHoldsBothLayersInCreationOrder) {
    const QMargins none = padding(0, 0);
    const QMargins bar = padding(5, 5);
    // Read this from the bottom of the stack up: the classic layer ends with the figure view, and
    // the themed widgets and the figure come after it and so lie on top. Cell (0, 1), for
    // instance, holds the classic Start Visualization with the themed Calibrate in Silence over
    // it. Moving a widget's creation in the app changes this order, and with it what the user can
    // see.
    const std::vector<Expected> expected{
        {"label Instructions", {1, 2, 1, 2}, Stick::None, padding(2, 2)},
        {"label 1 - Click Start Simulation Button", {1, 3, 1, 2}, Stick::None, padding(2, 2)},
        {"label 2 - Click Calibrate In Silence Button", {2, 3, 1, 2}, Stick::None, padding(2, 2)},
        {"label 3 - Play music, talk, etc.", {3, 3, 1, 2}, Stick::None, padding(2, 2)},
        {"label 4 - Click Generate Review Button.", {1, 4, 1, 2}, Stick::None, padding(2, 2)},
        {"label 5 - Click AI Review Button.", {2, 4, 1, 2}, Stick::None, padding(2, 2)},
        {"label 6 - Paste in text box and press enter.", {3, 4, 1, 2}, Stick::None, padding(2, 2)},
        {"button Calibrate in Silence", {0, 3}, Stick::None, none},
        {"button Start Visualization", {0, 1}, Stick::None, padding(10, 5)},
        {"button Stop Visualization", {0, 2}, Stick::None, padding(10, 5)},
        {"box Filter Sensitivity", {0, 4}, Stick::West, padding(10, 5)},
        {"box Frequency Detection Count", {5, 3}, Stick::WestEast, padding(10, 0)},
        {"checkbox Alert Mode", {2, 0, 1, 2}, Stick::None, none},
        {"label Status: Ready", {3, 0, 1, 2}, Stick::None, padding(10, 0)},
        {"activity log", {5, 0, 1, 2}, Stick::None, none},
        {"alert panel", {6, 0, 1, 2}, Stick::All, padding(0, 5)},
        {"figure view", {6, 3, 1, 2}, Stick::None, padding(10, 5)},
        {"themed button Start Visualization", {0, 0}, Stick::None, bar},
        {"themed button Stop Visualization", {1, 1}, Stick::None, bar},
        {"themed button Calibrate in Silence", {0, 1}, Stick::None, bar},
        {"themed button Clear All", {1, 0}, Stick::None, bar},
        {"themed button Increase Filter", {0, 2}, Stick::None, bar},
        {"themed button Decrease Filter", {0, 3}, Stick::None, bar},
        {"themed button Test Frequencies", {1, 2}, Stick::None, bar},
        {"themed button Generate Review", {2, 1, 1, 3}, Stick::None, padding(0, 5)},
        {"themed label Status: Ready", {3, 0, 1, 3}, Stick::None, padding(0, 5)},
        {"figure", {4, 0, 1, 3}, Stick::All, padding(10, 10)},
    };
    // The matcher compares position by position, so a widget created too early or too late fails
    // here even when its cell, stick and padding are right.
    EXPECT_THAT(grid_in_stacking_order(*app), ElementsAreArray(expected));

    auto* grid = qobject_cast<QGridLayout*>(app->frame->layout());
    // Only row 4, which holds the figure, takes up spare height. Columns 0 to 2, the ones the
    // figure spans, share the spare width, so the figure is what grows with the window.
    for (int row = 0; row <= 6; ++row) EXPECT_EQ(grid->rowStretch(row), row == 4 ? 1 : 0) << "row " << row;
    for (int column = 0; column <= 5; ++column) {
        EXPECT_EQ(grid->columnStretch(column), column <= 2 ? 1 : 0) << "column " << column;
    }
    EXPECT_EQ(root->windowTitle(), "Orvelune");
}

TEST_F(MainWindow, RegistryGrowsFromFifteenToTwentyEntriesWhileFieldsKeepThePanelWidgets) {
    // The fifteen keys that build_gui registers by itself, in order. They are also the first
    // fifteen keys of the finished app, which is why the list is reused below.
    const std::vector<std::string> panel_keys{
        "start_button", "stop_button",    "alert_var",           "alert_checkbox", "status_label",
        "log_text",     "alert_text",     "filter_strength_var", "increase_btn",   "decrease_btn",
        "canvas",       "counter_labels", "calibrate_button",    "counter_vars",   "frequency_counts"};
    // Builds a second panel apart from the app, with callbacks that do nothing, to see the
    // registry as build_gui leaves it before the app adds its own entries.
    Figure figure(QSize(600, 250), 10, 2);
    QWidget panel;
    const WidgetRegistry panel_registry = build_gui(
        &panel, &figure, [] {}, [] {}, [] {});
    EXPECT_EQ(keys_of(panel_registry), panel_keys);

    // The app's five keys follow the panel's, 15 + 5 = 20. Names the themed layer also uses, such
    // as calibrate_button, keep their place among the first fifteen and are not listed twice.
    std::vector<std::string> app_keys = panel_keys;
    for (const char* key : {"start_btn", "stop_btn", "clear_btn", "frequency_generators", "review_btn"}) {
        app_keys.push_back(key);
    }
    EXPECT_EQ(keys_of(app->widgets), app_keys);

    // The same name leads to two widgets: the registry entry is the themed button, the app's field
    // the classic one underneath. Their text is equal, so only the family and the pointers show
    // which is which. Code that picks the wrong route changes a button nobody sees.
    auto* themed_calibrate = registry_widget<ThemedButton>(app->widgets, "calibrate_button");
    EXPECT_EQ(themed_calibrate->text(), "Calibrate in Silence");
    EXPECT_EQ(widget_family(app->calibrate_button), WidgetFamily::Classic);
    EXPECT_EQ(app->calibrate_button->text(), "Calibrate in Silence");
    EXPECT_NE(static_cast<QWidget*>(app->calibrate_button), themed_calibrate);

    EXPECT_NE(dynamic_cast<ThemedLabel*>(registry_widget<QLabel>(app->widgets, "status_label")), nullptr);
    EXPECT_EQ(widget_family(app->status_label), WidgetFamily::Classic);
    EXPECT_EQ(registry_widget<ThemedButton>(app->widgets, "increase_btn")->text(), "Increase Filter");
    // Here the registry holds the view that mirrors the figure, while the app's canvas field is
    // the figure itself.
    EXPECT_NE(dynamic_cast<FigureMirror*>(registry_get<QWidget*>(app->widgets, "canvas")), nullptr);
    EXPECT_EQ(app->canvas, app->fig);
    EXPECT_EQ(app->test_freqs, (std::vector<int>{172, 215, 285, 396, 417, 432, 528, 741, 963}));
}

TEST_F(MainWindow, CountersShowEveryBandInTableOrderInItsColour) {
    const auto labels = registry_get<CounterLabels>(app->widgets, "counter_labels");
    // The loop below uses a label's position as an index into the band table, so a difference in
    // size has to end the test before the table is read past its end.
    ASSERT_EQ(labels.size(), CHAKRA_FREQUENCY_BANDS.size());
    QWidget* box = labels.begin()->second->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    int index = 0;
    for (const auto& [label, widget] : labels) {
        // Labels and bands are paired by position, not looked up by name, so this also proves that
        // the labels keep the order of the table.
        const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[static_cast<size_t>(index)];
        EXPECT_EQ(label, band.label);
        EXPECT_EQ(widget->text().toStdString(), band.label + ": 0");
        EXPECT_EQ(widget->styleSheet().toStdString(), "color: " + band.color + "; background-color: black;");
        const std::optional<Placement> placement = placement_of(grid, widget);
        ASSERT_TRUE(placement);
        // Counters fill the box row by row in two columns: index 5 lands in row 5 / 2 = 2, column
        // 5 % 2 = 1.
        EXPECT_EQ(placement->cell, (GridCell{index / 2, index % 2})) << label;
        EXPECT_EQ(placement->stick, Stick::West);
        EXPECT_EQ(placement->pad, padding(5, 2));
        EXPECT_EQ(app->frequency_counts[label], 0);
        ++index;
    }
    // The loop would accept any order as long as table and labels agree. These three names pin the
    // order of the table itself: its first two bands and its last.
    EXPECT_EQ(labels.begin()->first, "Theta");
    EXPECT_EQ((labels.begin() + 1)->first, "Alpha");
    EXPECT_EQ((labels.end() - 1)->first, "666 Hz (symbolic)");
}

TEST_F(MainWindow, LogBoxesStartReadOnlyWithThePanelHeading) {
    EXPECT_TRUE(app->log_text->isReadOnly());
    EXPECT_TRUE(app->alert_text->isReadOnly());
    EXPECT_EQ(app->log_text->toPlainText(), "");
    // The heading closes with two newlines, which leaves an empty line between it and the first
    // alert.
    EXPECT_EQ(app->alert_text->toPlainText().toStdString(), "\xE2\x9A\xA1 Frequency Alert Log \xE2\x9A\xA1\n\n");
    EXPECT_EQ(app->alert_text->font().family(), "Courier");
    EXPECT_EQ(app->alert_text->font().pointSize(), 10);
}

TEST_F(MainWindow, RestylePassReachesThemedWidgetsOnly) {
    // Font and style sheet of the widgets outside the themed family, joined into one string each
    // and taken before the pass, so that a later change to either one shows.
    std::vector<std::pair<QWidget*, QString>> classic_looks;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget_family(widget) != WidgetFamily::Themed) {
            classic_looks.emplace_back(widget, widget->font().toString() + "|" + widget->styleSheet());
        }
    }
    std::vector<ThemedButton*> buttons;
    for (QPushButton* button : app->frame->findChildren<QPushButton*>()) {
        // The search by QPushButton also returns the classic buttons, and the cast keeps the
        // themed ones.
        if (auto* themed = dynamic_cast<ThemedButton*>(button)) buttons.push_back(themed);
    }
    // Eight is the number of themed buttons in the grid table above. Stopping here on another
    // count keeps the loop after the pass from succeeding on an empty or partial list.
    ASSERT_EQ(buttons.size(), 8u);
    auto* calibrate = registry_widget<ThemedButton>(app->widgets, "calibrate_button");
    auto* clear = registry_widget<ThemedButton>(app->widgets, "clear_btn");
    auto* status = registry_widget<QLabel>(app->widgets, "status_label");
    // The state before the pass matters as much as the one after. Calibrate already has the teal
    // look and the 40 pixel height, but Clear All starts in another colour and 28 pixels high, so
    // it is Clear All that proves the pass does something.
    EXPECT_EQ(calibrate->fg_color(), "teal");
    EXPECT_EQ(calibrate->least_size(), QSize(140, 40));
    EXPECT_NE(clear->fg_color(), "teal");
    EXPECT_EQ(clear->least_size(), QSize(140, 28));
    EXPECT_EQ(clear->font(), QFont("Helvetica", 14, QFont::Bold));
    EXPECT_EQ(status->font().pointSize(), 13);

    app->update_all_widgets();

    for (ThemedButton* button : buttons) {
        EXPECT_EQ(button->fg_color(), "teal") << button->text().toStdString();
        EXPECT_EQ(button->hover_color(), "blue");
        EXPECT_EQ(button->corner_radius(), 12);
        EXPECT_EQ(button->least_size(), QSize(140, 40));
        // The minimum has to reach the size hint as well, because that is what the grid reads when
        // it shares out space.
        EXPECT_GE(button->sizeHint().height(), 40);
        EXPECT_EQ(button->font(), QFont("Helvetica", 14, QFont::Bold));
    }
    // The status label goes from 13 points down to 12, so the pass overrides a font set when the
    // label was built.
    EXPECT_EQ(status->font(), QFont("Helvetica", 12));
    // The classic widgets must come out exactly as they were recorded. The description in the
    // message names the one that changed.
    for (const auto& [widget, look] : classic_looks) {
        EXPECT_EQ(widget->font().toString() + "|" + widget->styleSheet(), look) << describe(widget, *app);
    }
}

}  // namespace
}  // namespace orvelune

namespace orvelune {
namespace {

// The keyboard reaches what the eye sees: Tab stops only on widgets that
// are not hidden under others, the themed buttons among them, and the
// Listen menu's shortcuts start and stop the loop.
TEST_F(MainWindow, TabStopsOnlyOnWidgetsInSightAndF5StartsAndStops) {
    // The start size on a 1920 x 1080 screen, where the page needs no sideways
    // scrolling.
    show_settled({1344, 864});
    // The window has to be on the screen before Tab is pressed, since the visible regions checked
    // below are empty for widgets not shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    ASSERT_LE(app->chrome.scroller->widget()->width(), app->chrome.scroller->viewport()->width());
    // Keyboard focus needs an active window; without one, focusWidget gives null and no stop would
    // be recorded.
    root->activateWindow();
    std::vector<QWidget*> stops;
    // Eighty presses go well past the thirteen stops named below, so the walk comes round again. A
    // widget already in the list is skipped, which leaves each stop once, in the order of its
    // first visit.
    for (int press = 0; press < 80; ++press) {
        // The key goes to the widget that has the focus, as it would for a user, or to the window
        // as long as nothing has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : root.get(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || std::find(stops.begin(), stops.end(), focus) != stops.end()) continue;
        stops.push_back(focus);
    }
    ASSERT_FALSE(stops.empty());
    for (QWidget* focus : stops) {
        SCOPED_TRACE(focus->metaObject()->className() + std::string(" ") + focus->objectName().toStdString());
        EXPECT_FALSE(focus->visibleRegion().isEmpty()) << "Tab stopped on a widget out of sight";
        // The classic Start, Stop and Calibrate lie under the themed ones.
        if (auto* button = qobject_cast<QPushButton*>(focus); button && button->text().contains("Visualization")) {
            EXPECT_NE(dynamic_cast<ThemedButton*>(button), nullptr) << button->text().toStdString();
        }
    }
    // In the order of the rows on the screen: along each row, top row first.
    std::vector<std::string> seen;
    // Buttons, checkboxes among them, go in by their text and the two text boxes under short
    // names. Any other stop has been checked for visibility above but is left out of the order.
    for (QWidget* focus : stops) {
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) seen.push_back(button->text().toStdString());
        if (focus == app->log_text) seen.push_back("log");
        if (focus == app->alert_text) seen.push_back("alerts");
    }
    // Tab goes round; the round is read from Start on.
    std::rotate(seen.begin(), std::find(seen.begin(), seen.end(), "Start Visualization"), seen.end());
    // This follows the themed layer's cells: row 0 from Start to Decrease Filter, then the two
    // arrows of the sensitivity box in column 4, then Clear All, Stop and Test in row 1. If Start
    // were never reached, the rotation would leave the list as it was and the comparison would
    // fail.
    EXPECT_EQ(seen, (std::vector<std::string>{"Start Visualization", "Calibrate in Silence", "Increase Filter",
                                              "Decrease Filter", "\u25B2", "\u25BC", "Clear All", "Stop Visualization",
                                              "Test Frequencies", "Alert Mode", "Generate Review", "log", "alerts"}));

    // A three second tone in a file gives the loop its input, so the test needs no microphone, and
    // playback is switched off before the start to keep the run silent.
    const std::string path = (scratch.path() / "bowl.wav").string();
    testing::write_sound(path, testing::tones({{528, 40}}, 3.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    app->audio.set_play_aloud(false);
    app->use_audio_file(path);
    testing::QuietConsole quiet;
    QTest::keyClick(root.get(), Qt::Key_F5);
    // Read straight after the key press with no wait between, so starting has to set is_running
    // before the shortcut's handler returns. The same goes for stopping.
    EXPECT_TRUE(app->is_running);
    QTest::keyClick(root.get(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_FALSE(app->is_running);
}

}  // namespace
}  // namespace orvelune
