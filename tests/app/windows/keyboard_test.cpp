// The windows driven from the keyboard alone, on a laptop's 1366 x 768
// screen: answers in the start-up dialogs, the menus' shortcuts, closing
// the review and leaving the report window's tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include "app/live/disclaimer.h"
#include "app/live/frequency_detector_tools/frequency_generators.h"
#include "app/live/setup.h"
#include "app/recordings/recording_analyzer.h"
#include "app/windows/band_history_window.h"
#include "app/windows/tuner_window.h"
#include "core/detection/config.h"
#include "core/util/program_version.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/sound_files.h"
#include "support/url_catcher.h"

namespace orvelune {
namespace {

// The search covers the whole tree below `window` and the first exact match wins, so a text with
// an "&" mnemonic has to be given with it. Null means that there is no such button.
QPushButton* button_named(QWidget* window, const QString& text) {
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Makes `window` the one that takes the keys. (isActiveWindow() already
// holds for a child window while its parent is the active one.)
bool activate(QWidget* window) {
    // Activation is only requested here and arrives later as an event, hence the wait. Tests
    // assert the result, because keys pressed before the window is active could miss the widget
    // that is meant to get them.
    window->activateWindow();
    return testing::wait_until([window] { return QApplication::activeWindow() == window; }, 2000);
}

// Presses `key` where the focus is, as the keyboard does.
void press(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The focused widget gets the key only if it belongs to `window`; otherwise the window itself
    // does, for example while nothing has the focus. Sending to the child matters, because the key
    // must then find its own way up to the dialog, as a real one does.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused && focused->window() == window ? focused : window, Qt::Key(key), modifiers);
}

// The report test below relies on this size: it needs a maximized height of more than 600. A
// display set up differently fails here, where the cause is plain.
TEST(LaptopScreen, TheseTestsRunOnA1366By768Screen) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
}

// The disclaimer over the hidden main window, and the setup window.
class StartUpKeys : public testing::AppFixture {
protected:
    void SetUp() override {
        testing::AppFixture::SetUp();
        disclaimer = show_disclaimer(root.get());
    }
    void open_setup() { setup = show_setup(root.get()); }

    // The dialogs are deleted once they close. A QPointer turns null at that moment, which is how
    // the tests see that a dialog is gone; a plain pointer would dangle.
    QPointer<QWidget> disclaimer;
    QPointer<QWidget> setup;
};

TEST_F(StartUpKeys, EnterAcceptsTheDisclaimerWhereverItsFocusIs) {
    ASSERT_TRUE(activate(disclaimer));
    // The text box is the first to get the key, so this covers the case where Return has to pass
    // through it and still accept.
    disclaimer->findChild<QPlainTextEdit*>()->setFocus();
    press(disclaimer, Qt::Key_Return);
    // The closed dialog is freed by a later event, so the event loop has to run before isNull()
    // can hold.
    QTest::qWait(20);
    EXPECT_TRUE(disclaimer.isNull());
    EXPECT_TRUE(root->isVisible());
}

TEST_F(StartUpKeys, EnterOnTheFocusedAcceptAndEscapeDeclines) {
    ASSERT_TRUE(activate(disclaimer));
    button_named(disclaimer, "Accept")->setFocus();
    // Key_Enter is the key on the number pad and Key_Return the main one. Qt reports them as
    // different keys, so both are tried.
    press(disclaimer, Qt::Key_Enter);
    QTest::qWait(20);
    EXPECT_TRUE(disclaimer.isNull());
    EXPECT_TRUE(root->isVisible());

    // Escape is the title bar's close: the terms are declined and the main
    // window is not shown.
    root->hide();
    // The main window was hidden again just before this. Otherwise it would still be showing from
    // the first, accepted dialog and the last check could not tell a decline.
    disclaimer = show_disclaimer(root.get());
    ASSERT_TRUE(activate(disclaimer));
    press(disclaimer, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(disclaimer.isNull());
    EXPECT_FALSE(root->isVisible());
}

TEST_F(StartUpKeys, SetupButtonsTakeEnterAndEscapeClosesIt) {
    // The disclaimer from SetUp() is accepted first, so that it is out of the way when the setup
    // window needs the keys.
    button_named(disclaimer, "Accept")->click();
    // Has to exist before the donation button is pressed, as it collects the addresses that the
    // button opens.
    testing::UrlCatcher browser;
    open_setup();
    ASSERT_TRUE(activate(setup));

    button_named(setup, "Donate / Support")->setFocus();
    press(setup, Qt::Key_Return);
    EXPECT_EQ(browser.opened, QStringList{DONATION_URL});
    EXPECT_FALSE(setup.isNull());

    setup->findChild<QPlainTextEdit*>()->setFocus();
    press(setup, Qt::Key_Return);  // Close is the default button
    QTest::qWait(20);
    EXPECT_TRUE(setup.isNull());

    open_setup();
    ASSERT_TRUE(activate(setup));
    press(setup, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_TRUE(setup.isNull());
    // Still one address: neither the Return that closed the window nor Escape pressed the donation
    // button again.
    EXPECT_EQ(browser.opened.size(), 1);
}

class MainWindowKeys : public testing::AppFixture {
protected:
    void SetUp() override {
        testing::AppFixture::SetUp();
        show_settled(QSize(956, 614));
        ASSERT_TRUE(activate(root.get()));
    }
    QAction* action(const char* name) const { return root->findChild<QAction*>(name); }
    // Null while no review is open.
    QWidget* review() const { return root->findChild<QWidget*>("review_window"); }
    // Looks through the application's top-level windows and skips hidden ones, so a box that is
    // closed but not yet freed counts as gone. Null also comes back if the window found is not a
    // Widget.
    template <typename Widget = QWidget>
    Widget* open_top(const char* name) const {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible()) return qobject_cast<Widget*>(widget);
        }
        return nullptr;
    }
};

TEST_F(MainWindowKeys, MenusHoldQuitReviewAndHelpWithTheirShortcuts) {
    const struct {
        const char* menu;
        const char* action;
        QKeySequence keys;
    } entries[] = {
        {"file_menu", "quit_action", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"listen_menu", "review_action", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"help_menu", "keyboard_shortcuts_action", QKeySequence(Qt::Key_F1)},
        {"help_menu", "about_action", QKeySequence()},
    };
    for (const auto& entry : entries) {
        auto* menu = root->findChild<QMenu*>(entry.menu);
        ASSERT_NE(menu, nullptr) << entry.menu;
        QAction* found = action(entry.action);
        ASSERT_NE(found, nullptr) << entry.action;
        // action() finds an action anywhere below the main window, so its place in this menu is
        // checked separately. The empty QKeySequence for About means that it must have no shortcut
        // at all.
        EXPECT_TRUE(menu->actions().contains(found)) << entry.action;
        EXPECT_EQ(found->shortcut(), entry.keys) << entry.action;
    }
}

TEST_F(MainWindowKeys, CtrlROpensTheReviewAndEscapeOrCtrlWClosesIt) {
    // Each round opens a new review and closes it with one of the two keys. QKeySequence::Close is
    // the platform's standard close key, Ctrl+W in the name of this test.
    for (const QKeySequence& close : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        ASSERT_TRUE(activate(root.get()));
        press(root.get(), Qt::Key_R, Qt::ControlModifier);
        QPointer<QWidget> window = review();
        ASSERT_TRUE(window);
        ASSERT_TRUE(activate(window));
        // close[0] is the first key combination of the sequence, taken apart into the key and the
        // modifiers that press() wants.
        press(window, close[0].key(), close[0].keyboardModifiers());
        QTest::qWait(20);
        EXPECT_TRUE(window.isNull()) << close.toString().toStdString();
    }
    // Closing frees the window but not the review itself, which can still be exported.
    EXPECT_TRUE(app->exports.has_review());
}

// Ctrl+T opens the tuner; it and the band history close as the other
// windows do.
TEST_F(MainWindowKeys, CtrlTOpensTheTunerAndEscapeOrCtrlWClosesItAndTheBandHistory) {
    for (const QKeySequence& close : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        ASSERT_TRUE(activate(root.get()));
        press(root.get(), Qt::Key_T, Qt::ControlModifier);
        ASSERT_NE(app->tuner, nullptr);
        ASSERT_TRUE(app->tuner->isVisible());
        ASSERT_TRUE(activate(app->tuner));
        press(app->tuner, close[0].key(), close[0].keyboardModifiers());
        // Unlike the review, these two windows are only hidden when closed, so the pointer is
        // still used after the key press and nothing has to be waited for.
        EXPECT_FALSE(app->tuner->isVisible()) << close.toString().toStdString();

        app->show_band_history();
        ASSERT_TRUE(activate(app->band_history));
        press(app->band_history, close[0].key(), close[0].keyboardModifiers());
        EXPECT_FALSE(app->band_history->isVisible()) << close.toString().toStdString();
    }
}

TEST_F(MainWindowKeys, HelpListsTheShortcutsAndAboutNamesVersionLicenceAndLibraries) {
    press(root.get(), Qt::Key_F1);
    auto* shortcuts = open_top<QMessageBox>("keyboard_shortcuts");
    ASSERT_NE(shortcuts, nullptr);
    // The "<b>" ties each match to the start of a bold key name, so that "Enter" somewhere in a
    // sentence would not do.
    for (const char* keys : {"Ctrl+Q", "Ctrl+R", "Ctrl+O", "F5", "Ctrl+W", "Esc", "Enter"}) {
        EXPECT_TRUE(shortcuts->text().contains(QString("<b>") + keys)) << keys;
    }
    EXPECT_TRUE(shortcuts->text().contains("Generate Review"));
    ASSERT_TRUE(activate(shortcuts));
    press(shortcuts, Qt::Key_Return);
    QTest::qWait(20);
    EXPECT_EQ(open_top("keyboard_shortcuts"), nullptr);

    action("about_action")->trigger();
    auto* about = open_top<QMessageBox>("about");
    ASSERT_NE(about, nullptr);
    // The program's version comes from program_version() and Qt's from qVersion(), the library
    // loaded at run time, so the expected text follows an update by itself.
    for (const QString& part :
         {QString::fromStdString("Orvelune " + program_version()), QString("GNU General Public License"),
          QString("version 3 or"), QString("Qt " + QString(qVersion())), QString("QCustomPlot"), QString("PortAudio"),
          QString("libpulse"), QString("libsndfile"), QString("FFmpeg"), QString("libsoxr"), QString("FFTW")}) {
        EXPECT_TRUE(about->text().contains(part)) << part.toStdString();
    }
    ASSERT_TRUE(activate(about));
    press(about, Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(open_top("about"), nullptr);
}

TEST_F(MainWindowKeys, ActionsThatCannotRunAreGreyedWithTheReason) {
    // Before any frame there is no spectrum, sound or review to save.
    auto* file = root->findChild<QMenu*>("file_menu");
    // The signal that Qt sends before a menu opens is emitted by hand. It brings the actions up to
    // date without a popup that would take the keys.
    emit file->aboutToShow();
    EXPECT_TRUE(action("save_plots")->isEnabled());
    for (const auto& [name, why] : {std::pair{"save_review", "No review has been generated yet."},
                                    std::pair{"save_spectrum", "No frame has been analysed yet."}}) {
        EXPECT_FALSE(action(name)->isEnabled()) << name;
        EXPECT_EQ(action(name)->toolTip().toStdString(), why);
    }
    auto* input = root->findChild<QMenu*>("input_menu");
    // Updates the menu and looks the action up afresh on each call, so that no check rests on a
    // pointer or a state from before the update.
    const auto refresh = [&] {
        emit input->aboutToShow();
        return root->findChild<QAction*>("refresh_devices");
    };
    ASSERT_NE(refresh(), nullptr);
    EXPECT_TRUE(refresh()->isEnabled());

    // Listening to a file holds the stream open as a device does.
    const std::string path = (scratch.path() / "tone.wav").string();
    testing::write_sound(path, testing::tones({{528, 800}}, 2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    app->use_audio_file(path);
    app->start_visualization();
    ASSERT_TRUE(app->audio.is_open());
    EXPECT_FALSE(refresh()->isEnabled());
    EXPECT_EQ(refresh()->toolTip(), "Stop listening to refresh the devices.");
    app->stop_visualization();
    EXPECT_TRUE(refresh()->isEnabled());

    press(root.get(), Qt::Key_R, Qt::ControlModifier);
    // aboutToShow is not emitted this time: the actions must become enabled without the menu being
    // opened.
    ASSERT_TRUE(testing::wait_until([&] { return action("save_review")->isEnabled(); }, 2000));
    EXPECT_TRUE(action("save_spectrum")->isEnabled());
    EXPECT_TRUE(action("save_recent_sound")->isEnabled());
}

TEST_F(MainWindowKeys, CtrlQClosesEveryWindow) {
    press(root.get(), Qt::Key_R, Qt::ControlModifier);
    QPointer<QWidget> window = review();
    ASSERT_TRUE(window);
    // The new review may have taken the keys, and Ctrl+Q is to be pressed in the main window.
    ASSERT_TRUE(activate(root.get()));
    press(root.get(), Qt::Key_Q, Qt::ControlModifier);
    QTest::qWait(20);
    // The fixture owns the main window, which therefore only hides, while the review is deleted on
    // closing. That is why the two are checked in different ways.
    EXPECT_FALSE(root->isVisible());
    EXPECT_TRUE(window.isNull());
}

// How many of the table's rows can be seen whole.
int rows_in_view(const QTableWidget* table) {
    int rows = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // The cell in column 0 stands for its row, so each row needs an item there. Its rectangle
        // is in viewport coordinates, and a row scrolled away or cut by the edge is not counted.
        if (table->viewport()->rect().contains(table->visualItemRect(table->item(row, 0)))) ++rows;
    }
    return rows;
}

TEST_F(MainWindowKeys, TheReportGrowsWithItsWindowAndTabLeavesItsTables) {
    std::vector<testing::Tone> chord;
    // One tone for each test frequency fills the tables with enough rows for the difference
    // between the two window sizes to show.
    for (int hz : TEST_FREQUENCIES) chord.push_back({double(hz), 300});
    const std::string path = (scratch.path() / "nine tones.wav").string();
    testing::write_sound(path, testing::tones(chord, 4.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    app->recordings->analyze({path});
    ASSERT_TRUE(testing::wait_until(
        [&] { return root->findChild<QWidget*>("recording_report") && !app->recordings->busy(); }, 20000));
    QWidget* report = root->findChild<QWidget*>("recording_report");
    auto* tones = report->findChild<QTableWidget*>("tone_table");
    auto* bands = report->findChild<QTableWidget*>("band_table");
    QWidget* picture = report->findChild<QWidget*>("timeline_picture");
    ASSERT_TRUE(tones && bands && picture);
    // With only a few rows both window sizes could show them all, and the comparison below would
    // prove nothing.
    ASSERT_GE(tones->rowCount(), 6);

    // A maximized window would not take the size asked for next, so it goes back to its normal
    // state first.
    report->showNormal();
    report->resize(800, 500);
    ASSERT_TRUE(testing::wait_until([&] { return report->height() <= 500; }, 2000));
    // The window has its new height by now; the extra time lets the layout inside it follow before
    // rows are counted.
    QTest::qWait(50);
    const int small_rows = rows_in_view(tones) + rows_in_view(bands);
    const int small_picture = picture->height();
    report->showMaximized();
    ASSERT_TRUE(testing::wait_until([&] { return report->height() > 600; }, 2000));
    QTest::qWait(50);
    // Both tables are counted together, and the gain must be more than four rows: if 5 were
    // visible in the small window, at least 10 must be now.
    EXPECT_GT(rows_in_view(tones) + rows_in_view(bands), small_rows + 4);
    EXPECT_GT(picture->height(), small_picture);

    ASSERT_TRUE(activate(report));
    tones->setFocus();
    press(report, Qt::Key_Down);
    EXPECT_EQ(tones->selectionModel()->selectedRows().size(), 1);
    // The focus is shown by a ring around the table.
    const QWidget* ring = tones->parentWidget()->findChild<QWidget*>("focus_ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    // geometry() is relative to a widget's parent. The ring is looked up below the table's parent,
    // so the two rectangles can be compared directly.
    EXPECT_TRUE(ring->geometry().contains(tones->geometry()));
    // A QTableWidget normally uses Tab to step from cell to cell. Reaching the other table with
    // one press shows that this is switched off here.
    press(report, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bands);
    press(report, Qt::Key_Tab);
    // Only leaving the table matters; which widget comes next is left open.
    EXPECT_NE(QApplication::focusWidget(), bands);
}

}  // namespace
}  // namespace orvelune
