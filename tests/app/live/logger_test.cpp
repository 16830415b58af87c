/*
 * Checks the two functions that append text to a TextBox: log_to_gui, which puts the time of day
 * before a message, and log_alert_to_gui, which adds a line in a named colour. The tests fill a
 * fresh box and read back its lines, colours, style names or scroll position.
 */
#include "app/live/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QScrollBar>

#include "app/live/alert_panel.h"
#include "app/widgets/text_box.h"
#include "support/text_checks.h"

namespace orvelune {
namespace {

using testing::color_of_line;
using ::testing::ElementsAre;
using testing::lines_of;
using ::testing::MatchesRegex;

TEST(ActivityLog, StampsEachMessageAndStaysReadOnly) {
    TextBox box(100, 20);
    log_to_gui(&box, "Filter strength: 11");
    log_to_gui(&box, "first\nsecond");
    log_to_gui(&box, "ends with a newline\n");
    log_to_gui(&box, "");
    // Four messages make seven lines. The stamp goes on once per call, so "second" has none; a
    // message's own newline adds to the one the log appends, which gives the first empty line. The
    // last one follows the final newline.
    EXPECT_THAT(lines_of(&box), ElementsAre(MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} - Filter strength: 11)"),
                                            MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} - first)"), "second",
                                            MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} - ends with a newline)"), "",
                                            MatchesRegex(R"([0-9]{2}:[0-9]{2}:[0-9]{2} - )"), ""));
    EXPECT_TRUE(box.isReadOnly());
    log_to_gui(nullptr, "nowhere");
}

TEST(AlertPanel, ColoursEachLineWithOneStylePerColourName) {
    TextBox panel(100, 10);
    log_alert_to_gui(&panel, "a", "yellow");
    log_alert_to_gui(&panel, "b", "green");
    log_alert_to_gui(&panel, "c", "yellow");
    log_alert_to_gui(&panel, "d");
    EXPECT_THAT(lines_of(&panel), ElementsAre("a", "b", "c", "d", ""));
    EXPECT_EQ(color_of_line(&panel, "a"), QColor("yellow"));
    EXPECT_EQ(color_of_line(&panel, "b"), QColor("green"));
    EXPECT_EQ(color_of_line(&panel, "c"), QColor("yellow"));
    EXPECT_EQ(color_of_line(&panel, "d"), QColor("white"));
    // Four alerts leave three styles, as both yellow lines share one. Sorting makes the check
    // independent of the order in which the names come back.
    QStringList styles = panel.style_names();
    styles.sort();
    EXPECT_EQ(styles, (QStringList{"green", "white", "yellow"}));
    EXPECT_TRUE(panel.isReadOnly());
    log_alert_to_gui(nullptr, "nowhere", "red");
}

TEST(AlertPanel, FollowsTheEndAsLinesArrive) {
    TextBox panel(100, 10);
    panel.resize(400, 150);
    for (int line = 0; line < 200; ++line) log_alert_to_gui(&panel, "line " + std::to_string(line), "red");
    QScrollBar* bar = panel.verticalScrollBar();
    // Without this check the next one could pass in a box that never filled, where value and
    // maximum are both 0.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
}  // namespace orvelune
