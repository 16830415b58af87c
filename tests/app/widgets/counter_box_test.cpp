// The hit counters in the main window, as counts grow, at window widths
// where they fit on one line each and where they must wrap.
#include "app/widgets/counter_box.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <map>

#include "support/app_fixture.h"

namespace orvelune {
namespace {

using CountersInTheWindow = testing::AppFixture;

// Where every widget of the main grid and every counter lies in the frame.
std::map<const QWidget*, QRect> geometries(const AudioVisualizerApp& app, const CounterLabels& counters) {
    std::map<const QWidget*, QRect> found;
    auto* grid = qobject_cast<QGridLayout*>(app.frame->layout());
    for (int index = 0; index < grid->count(); ++index) {
        const QWidget* widget = grid->itemAt(index)->widget();
        found[widget] = QRect(widget->mapTo(app.frame, QPoint(0, 0)), widget->size());
    }
    for (const auto& [label, counter] : counters) {
        found[counter] = QRect(counter->mapTo(app.frame, QPoint(0, 0)), counter->size());
    }
    return found;
}

// How many lines the counter's text takes at its width, or -1 where it
// does not fit inside the label.
int shown_lines(const QLabel* counter) {
    const QRect inside = counter->contentsRect();
    const QFontMetrics metrics = counter->fontMetrics();
    const QRect needed = metrics.boundingRect(QRect(0, 0, inside.width(), 100000), Qt::TextWordWrap, counter->text());
    if (needed.width() > inside.width() || needed.height() > inside.height()) return -1;
    return needed.height() / metrics.height();
}

TEST_F(CountersInTheWindow, GrowingCountsMoveNothingSidewaysAndEveryCounterStaysWholeInTwoLinesAtMost) {
    struct Case {
        QSize window;
        bool one_line;  // room for every counter on one line
    };
    const auto counters = registry_get<CounterLabels>(app->widgets, "counter_labels");
    // Wide, the start size on a 1920 x 1080 screen, and on a 1366 x 768 one.
    for (const Case& size : {Case{{1900, 1000}, true}, Case{{1344, 864}, false}, Case{{956, 614}, false}}) {
        SCOPED_TRACE(std::to_string(size.window.width()) + " x " + std::to_string(size.window.height()));
        show_settled(size.window);
        const std::map<const QWidget*, QRect> before = geometries(*app, counters);
        for (const auto& [label, text] : app->counter_vars) {
            text->set(label + ": " + std::string(CounterLabel::COUNT_DIGITS, '9'));
        }
        settle_layout();
        const std::map<const QWidget*, QRect> after = geometries(*app, counters);
        int wrapped = 0;
        for (const auto& [widget, rect] : before) {
            EXPECT_EQ(after.at(widget).x(), rect.x());
            EXPECT_EQ(after.at(widget).width(), rect.width());
            if (size.one_line) {
                EXPECT_EQ(after.at(widget), rect) << "nothing moves where counters have room";
            }
        }
        for (const auto& [label, counter] : counters) {
            SCOPED_TRACE(label);
            const int lines = shown_lines(counter);
            EXPECT_GE(lines, 1) << "the text does not fit its label";
            EXPECT_LE(lines, size.one_line ? 1 : 2);
            if (lines > 1) ++wrapped;
        }
        if (!size.one_line) {
            EXPECT_GT(wrapped, 0) << "this width was meant to make counters wrap";
        }
        app->clear_all();
    }
}

}  // namespace
}  // namespace orvelune
