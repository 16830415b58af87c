/*
 * Goes through the start-up steps on a bare root window and checks the two windows they open: the
 * disclaimer, which is modal and hides the main window until it is accepted, and the setup window
 * with its instructions and support button. The disclaimer opens before the restyle pass and the
 * setup window after it, so only the disclaimer takes on the restyled look. Two further tests
 * split the fixed texts into lines and check their headings, questions and order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/live/disclaimer.h"
#include "app/live/main.h"
#include "app/live/setup.h"
#include "app/widgets/widget_families.h"
#include "core/detection/config.h"
#include "support/scratch_dir.h"
#include "support/url_catcher.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Compares the whole caption and returns the first match, or null if there is none.
QPushButton* button_named(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Keeps empty lines, and text after the last newline counts as a line too: "a\nb\n" gives "a", "b"
// and "". An empty text gives one empty line, so the result has at least one element.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The start-up order: disclaimer, application, restyle pass, setup window.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is shown first, so that finding it hidden later is the work of the disclaimer
        // and not just its initial state.
        root.show();
        disclaimer = show_disclaimer(&root);
        ::testing::internal::CaptureStdout();
        app = std::make_unique<AudioVisualizerApp>(&root);
        ::testing::internal::GetCapturedStdout();
        // This call has to stay between the two windows. Moved above show_disclaimer or below
        // show_setup, it would change which of them gets the teal buttons and smaller fonts.
        app->update_all_widgets();
        setup = dynamic_cast<SetupWindow*>(show_setup(&root));
    }
    // Shuts the audio down while the app still exists, as the members are destroyed only after
    // TearDown.
    void TearDown() override { app->audio.terminate(); }

    testing::ScratchDir scratch;
    // Declared before app because members are destroyed in reverse order: the app, which was given
    // a pointer to this window, goes first.
    ThemedWindow root;
    // The test does not own the disclaimer or the setup window. The QPointers turn null when the
    // windows delete themselves, which is how the tests see that closing really removed them.
    QPointer<QWidget> disclaimer;
    std::unique_ptr<AudioVisualizerApp> app;
    QPointer<SetupWindow> setup;
};

TEST_F(StartUp, DisclaimerHidesTheMainWindowUntilAccept) {
    EXPECT_FALSE(root.isVisible());
    ASSERT_TRUE(disclaimer);
    EXPECT_TRUE(disclaimer->isVisible());
    EXPECT_EQ(disclaimer->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(disclaimer->windowTitle(), "Disclaimer & Terms of Use");
    EXPECT_EQ(disclaimer->size(), QSize(600, 500));
    auto* text = disclaimer->findChild<QPlainTextEdit*>();
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText().toStdString(), DISCLAIMER_TEXT);
    // The block on the other windows is real only if Qt also counts the disclaimer as the active
    // modal widget. After Accept there must be none, or the main window would come back without
    // taking input.
    EXPECT_EQ(QApplication::activeModalWidget(), disclaimer.data());

    button_named(disclaimer, "Accept")->click();
    QTest::qWait(20);
    EXPECT_TRUE(disclaimer.isNull());
    EXPECT_TRUE(root.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(StartUp, RestylePassReachesTheDisclaimerButNotTheSetupWindow) {
    auto* disclaimer_text = disclaimer->findChild<QPlainTextEdit*>();
    auto* accept = dynamic_cast<ThemedButton*>(button_named(disclaimer, "Accept"));
    // The values from here to the Accept button are those the pass gives: the text in 12 points,
    // the button teal with a bold 14 point font.
    EXPECT_EQ(disclaimer_text->font(), QFont("Helvetica", 12));
    EXPECT_EQ(disclaimer_text->size(), QSize(560, 400));
    ASSERT_NE(accept, nullptr);
    EXPECT_EQ(accept->fg_color(), "teal");
    EXPECT_EQ(accept->font(), QFont("Helvetica", 14, QFont::Bold));

    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->findChild<QPlainTextEdit*>()->font(), QFont("Helvetica", 18));
    auto* close = dynamic_cast<ThemedButton*>(button_named(setup, "Close"));
    auto* donate = dynamic_cast<ThemedButton*>(button_named(setup, "Donate / Support"));
    ASSERT_TRUE(close && donate);
    // The setup window keeps the look it was built with: 18 point fonts and a button colour other
    // than teal.
    EXPECT_NE(close->fg_color(), "teal");
    EXPECT_EQ(close->font(), QFont("Helvetica", 18, QFont::Bold));
    EXPECT_EQ(donate->font(), QFont("Helvetica", 18));
}

TEST_F(StartUp, SetupWindowOpensTheSupportPageAndClosesOnce) {
    testing::UrlCatcher browser;
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->windowTitle(), "App Setup & Instructions");
    // Its own size where the screen has room, else the screen's (the test
    // screen is 800 x 600).
    const QSize room = setup->screen()->availableGeometry().size() - (setup->frameGeometry().size() - setup->size());
    // Only the height is cut on the test screen: 700 fits into a width of 800, but 800 does not
    // fit into a height of 600.
    EXPECT_EQ(setup->size(), QSize(700, 800).boundedTo(room));
    EXPECT_EQ(setup->parentWidget(), &root);
    EXPECT_TRUE(setup->findChild<QPlainTextEdit*>()->isReadOnly());

    button_named(setup, "Donate / Support")->click();
    button_named(setup, "Donate / Support")->click();
    // Two clicks give two openings, so the button neither disables itself nor closes the window
    // after the first use.
    EXPECT_EQ(browser.opened, (QStringList{DONATION_URL, DONATION_URL}));
    EXPECT_TRUE(setup->isVisible());

    SetupWindow* window = setup;
    button_named(setup, "Close")->click();
    QTest::qWait(20);
    EXPECT_TRUE(setup.isNull());
    SetupWindow::close_popup(setup);  // already gone: nothing happens
    (void)window;
}

TEST(SetupText, HasFiveSectionsWithRulesAndTheFourQuestions) {
    const std::vector<std::string> lines = split_lines(SETUP_TEXT);
    EXPECT_EQ(lines.front(), "");
    EXPECT_EQ(lines.back(), "");  // ends with a newline
    const std::string rule(33, '-');
    std::vector<std::string> headings;
    for (size_t index = 1; index < lines.size(); ++index) {
        // A line of exactly 33 dashes marks a section. The line above it is taken as the heading,
        // and the one above that has to be empty.
        if (lines[index] == rule) {
            headings.push_back(lines[index - 1]);
            EXPECT_EQ(lines[index - 2], "") << lines[index - 1];
        }
    }
    EXPECT_EQ(headings,
              (std::vector<std::string>{"\xF0\x9F\x9B\xA0\xEF\xB8\x8F Setup Instructions",
                                        "\xF0\x9F\x8E\xB6 How to Use", "\xE2\x9D\x93 Common Questions",
                                        "\xF0\x9F\x9A\x80 Planned Features", "\xF0\x9F\x92\x9C Support the Project"}));
    std::vector<std::string> questions;
    for (size_t index = 0; index < lines.size(); ++index) {
        // With a start position of 0, rfind can only match at the beginning of the line, so a "Q:
        // " further along is not counted as a question.
        if (lines[index].rfind("Q: ", 0) == 0) {
            questions.push_back(lines[index]);
            EXPECT_THAT(lines[index + 1], StartsWith("A: "));
        }
    }
    EXPECT_EQ(questions, (std::vector<std::string>{
                             "Q: I see false detections or too many hits.", "Q: The app shows no detections.",
                             "Q: Can I use headphones instead of speakers?", "Q: Is this medical advice?"}));
}

TEST(DisclaimerText, KeepsItsFixedLinesInOrder) {
    const std::vector<std::string> lines = split_lines(DISCLAIMER_TEXT);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], "DISCLAIMER & TERMS OF USE");
    EXPECT_EQ(lines[3], "Welcome! Please Read Before Using the App");
    // Gives the index of the first line equal to the whole text. The checks below use it as an
    // anchor and count lines from there, so adding text above an anchor does not disturb them, but
    // adding a line after one does.
    const auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto responsibly = at("Please use the app responsibly:");
    // The three rules stand two lines apart, at offsets 2, 4 and 6 from the heading.
    EXPECT_EQ(lines[responsibly + 2], "Ensure a safe environment while using audio or exercises.");
    EXPECT_EQ(lines[responsibly + 4], "Supervise minors if they are using the app.");
    EXPECT_EQ(lines[responsibly + 6], "Avoid sharing sensitive personal information.");
    const auto attribution = at("AI Attribution:");
    EXPECT_LT(at("Enjoy exploring your sound and energy world!"), attribution);
    EXPECT_THAT(lines[attribution + 3], StartsWith("Learn more: OpenAI Terms of Use - https://"));
    EXPECT_EQ(lines[attribution + 5], std::string(56, '-'));
    // Built from the same constants the app uses, so a change of contact details needs no change
    // here, while a change in the layout of the line does.
    EXPECT_EQ(lines[attribution + 6],
              std::string("Developer Contact: ") + DEVELOPER_NAME + " / " + DEVELOPER_EMAIL + " / " + DONATION_URL);
    EXPECT_EQ(lines.back(), "");
}

}  // namespace
}  // namespace orvelune
