/*
 * Opens review windows from the running app and compares them with a review composed in the test
 * from the same inputs. show_review reads the app's counts and latest peaks at the moment of the
 * call; the window shows the display text, while its AI button copies the shorter narrative to the
 * clipboard and opens the chat page. UrlCatcher collects the opened addresses so that the tests
 * can count them.
 */
#include "app/live/review_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "core/detection/config.h"
#include "core/review/review.h"
#include "support/app_fixture.h"
#include "support/text_checks.h"
#include "support/url_catcher.h"
#include "test_text.h"

namespace orvelune {
namespace {

using testing::unstamped_lines;

// The window's widgets top to bottom, as "kind: text".
std::vector<std::string> widgets_top_down(QWidget* window) {
    std::vector<std::string> found;
    // The lambda has a std::function type so that it can call itself. A nested layout is walked at
    // the position of its item, which puts a row of buttons in its proper place in the list.
    std::function<void(QLayout*)> walk = [&](QLayout* layout) {
        for (int index = 0; index < layout->count(); ++index) {
            QLayoutItem* item = layout->itemAt(index);
            if (item->layout()) walk(item->layout());
            QWidget* widget = item->widget();
            // Items that hold a layout or a spacer have no widget. Widgets other than labels,
            // buttons and plain text boxes are passed over without an entry.
            if (!widget) continue;
            if (auto* label = qobject_cast<QLabel*>(widget)) found.push_back("label: " + label->text().toStdString());
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                found.push_back("button: " + button->text().toStdString());
            }
            if (qobject_cast<QPlainTextEdit*>(widget)) found.push_back("text");
        }
    };
    walk(window->layout());
    return found;
}

// Searches by object name, so the button's long caption can change without touching the click
// tests. The result is null if no such button exists.
QPushButton* ai_button(QWidget* window) {
    return window->findChild<QPushButton*>("ai_review_button");
}

using ReviewWindow = testing::AppFixture;

TEST_F(ReviewWindow, BeforeAnyFrameShowsTheEmptyReviewAndHandsOverItsNarrative) {
    testing::UrlCatcher browser;
    ::testing::internal::CaptureStdout();
    // Standard output is captured around the call and then dropped, which keeps whatever the
    // review prints out of the test log.
    QWidget* window = app->show_review();
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Chakra Activation Review");
    // Its own size where the screen has room, else the screen's (the test
    // screen is 800 x 600).
    const QSize room = window->screen()->availableGeometry().size() - (window->frameGeometry().size() - window->size());
    // boundedTo takes the smaller value for each side on its own: on the 800 x 600 screen the
    // width stays 600, while the height drops from 1000 to what the window frame leaves of the
    // screen.
    EXPECT_EQ(window->size(), QSize(600, 1000).boundedTo(room));
    EXPECT_EQ(window->parentWidget(), root.get());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(widgets_top_down(window),
              (std::vector<std::string>{
                  "label: \xF0\x9F\xA7\x98 Chakra Activation Summary", "text",
                  "label: " + QString(70, QChar(0x2015)).toStdString(),
                  "label: \xF0\x9F\x93\x90 Detailed Chakra Energy Percentages", "button: Close",
                  "button: \xF0\x9F\xA4\x96 AI Review (via ChatGPT) - paste (control + v) into text box"}));

    auto* text = window->findChild<QPlainTextEdit*>("review_text");
    const Review expected = compose_review({app->frequency_counts, {}, {}, {}});
    EXPECT_EQ(text->toPlainText().toStdString(), expected.display_text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->font(), QFont("Helvetica", 10));
    EXPECT_GT(window->palette().color(QPalette::Window).lightness(), 180);  // the light system look
    EXPECT_EQ(unstamped_lines(app->log_text), (std::vector<std::string>{"No chakra hits detected yet.", ""}));

    // A known text goes in first, so the check after the click cannot pass on something left in
    // the clipboard.
    QApplication::clipboard()->setText("before");
    ai_button(window)->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              MEMO " Narrative Summary:\nNo significant chakra activity was detected during this session.\n");
    EXPECT_EQ(browser.opened, QStringList{CHATGPT_URL});
    ai_button(window)->click();
    EXPECT_EQ(browser.opened.size(), 2);
    EXPECT_TRUE(window->isVisible());

    // A QPointer turns null when its object is deleted, so this tells a window that was destroyed
    // from one merely hidden. The short wait lets the event loop carry out a deferred deletion.
    QPointer<QWidget> closing(window);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == "Close") button->click();
    }
    QTest::qWait(20);
    EXPECT_TRUE(closing.isNull());
}

TEST_F(ReviewWindow, EachWindowKeepsTheNarrativeOfItsOwnMoment) {
    testing::UrlCatcher browser;
    ::testing::internal::CaptureStdout();
    app->latest_peaks = std::vector<DetectedPeak>{{396.0, 300000, ROOT_LABEL, "red"}};
    QWidget* first = app->show_review();
    // Composed while latest_peaks still holds the values the first window was opened with, since
    // the next line replaces them.
    const std::string first_text = compose_review({app->frequency_counts, app->latest_peaks, {}, {}}).review_text;
    app->latest_peaks = std::vector<DetectedPeak>{{741.0, 300000, THROAT_LABEL, "cyan"}};
    QWidget* second = app->show_review();
    const std::string second_text = compose_review({app->frequency_counts, app->latest_peaks, {}, {}}).review_text;
    ::testing::internal::GetCapturedStdout();
    // If both narratives were the same, the clipboard checks could not tell which window had
    // answered.
    ASSERT_NE(first_text, second_text);

    // By now the app holds the 741 Hz peak, so a window that composed its narrative at the click
    // would copy the wrong text here.
    ai_button(first)->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), first_text);
    ai_button(second)->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), second_text);
}

}  // namespace
}  // namespace orvelune
