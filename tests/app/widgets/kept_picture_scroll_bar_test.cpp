/*
 * A log box's scroll bar is taken through a chain of states, and after each one its picture must
 * equal that of a plain QScrollBar put into the same state. The steps build on each other, so
 * their order matters.
 */
#include "app/widgets/kept_picture_scroll_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>

#include "app/widgets/text_box.h"

namespace orvelune {
namespace {

// The kept picture against a plain scroll bar in the same state, drawn anew.
void expect_same_as_a_plain_bar(QScrollBar* kept, const char* when) {
    // The same parent gives the plain bar the same inherited style sheet. The range is set before
    // the value, because setValue clamps to the range in force.
    QScrollBar plain(kept->orientation(), kept->parentWidget());
    plain.setGeometry(kept->geometry());
    plain.setRange(kept->minimum(), kept->maximum());
    plain.setPageStep(kept->pageStep());
    plain.setValue(kept->value());
    plain.setEnabled(kept->isEnabled());
    plain.show();
    EXPECT_EQ(kept->grab().toImage(), plain.grab().toImage()) << when;
}

TEST(KeptPictureScrollBar, LooksLikeAPlainBarAsTheLogGrowsAndTheHandleMoves) {
    QWidget window;
    window.setStyleSheet("QPlainTextEdit { background-color: black; color: white; }");
    window.resize(420, 140);
    auto* box = new TextBox(40, 6, &window);
    box->setGeometry(0, 0, 400, 120);
    window.show();
    QScrollBar* bar = box->verticalScrollBar();
    // Were the box to use an ordinary bar, the comparisons below would prove nothing.
    ASSERT_NE(dynamic_cast<KeptPictureScrollBar*>(bar), nullptr);

    const auto add_lines = [&](int count) {
        for (int line = 0; line < count; ++line) box->append_text("432 Hz \u2013 Heart Chakra (4th): 433.4 Hz\n");
        // Handles pending events, so the bar is up to date before it is grabbed.
        QApplication::processEvents();
    };
    add_lines(10);
    expect_same_as_a_plain_bar(bar, "a short log");
    const QImage short_log = bar->grab().toImage();
    add_lines(60);
    expect_same_as_a_plain_bar(bar, "a longer log, at its end");
    // Shows that the picture really changed, so a stale one could not have matched both times.
    EXPECT_NE(bar->grab().toImage(), short_log) << "the handle moved and shrank";
    add_lines(1);
    expect_same_as_a_plain_bar(bar, "one line more");
    bar->setValue(0);
    expect_same_as_a_plain_bar(bar, "scrolled to the top");
    bar->setEnabled(false);
    expect_same_as_a_plain_bar(bar, "disabled");
    bar->setEnabled(true);
    box->resize(box->width(), box->height() - 40);
    QApplication::processEvents();
    expect_same_as_a_plain_bar(bar, "made shorter");
}

}  // namespace
}  // namespace orvelune
