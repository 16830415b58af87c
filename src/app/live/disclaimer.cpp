/*
 * Holds the terms of use and the modal window that puts them before the user. show_disclaimer()
 * hides the main window and opens a DisclaimerWindow, then returns without waiting for an answer.
 * The answer arrives later through the window itself: accept() records consent, closes and brings
 * the main window back, while a close without consent quits the application. Both ways pass
 * through closeEvent(), which tells them apart by the accepted_ flag.
 */
#include "app/live/disclaimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "app/widgets/widget_families.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"

namespace orvelune {

// The leading std::string makes each + a string concatenation, since two bare literals cannot be
// added; neighbouring literals without a + are joined by the compiler.
const std::string DISCLAIMER_TEXT =
    std::string(" \n") +
    "DISCLAIMER & TERMS OF USE\n"
    "\n"
    "Welcome! Please Read Before Using the App\n"
    "\n"
    "This app is made for entertainment, exploration and personal discovery. It does not replace medical, "
    "psychological, legal, financial or any other professional advice, and what it shows will differ from "
    "person to person.\n"
    "\n"
    "Some features use ChatGPT, the AI service of OpenAI, for insights. These insights are for entertainment "
    "only and may be incomplete or imperfect. This app is developed independently and is not affiliated with, "
    "endorsed by or sponsored by OpenAI.\n"
    "\n"
    "Please use the app responsibly:\n"
    "\n"
    "Ensure a safe environment while using audio or exercises.\n"
    "\n"
    "Supervise minors if they are using the app.\n"
    "\n"
    "Avoid sharing sensitive personal information.\n"
    "\n"
    "By continuing, you accept that this app is experimental and that you use it at your own risk, including "
    "technical problems, misread results and emotional reactions.\n"
    "\n"
    "Enjoy exploring your sound and energy world!\n"
    "\n"
    "AI Attribution:\n"
    "This software includes AI insights produced through OpenAI's ChatGPT, for entertainment only.\n"
    "It is developed independently and is not affiliated with, endorsed by or sponsored by OpenAI.\n"
    "Learn more: OpenAI Terms of Use - " +
    OPENAI_TERMS_URL +
    "\n"
    "\n" +
    std::string(56, '-') +
    "\n"
    "Developer Contact: " +
    DEVELOPER_NAME + " / " + DEVELOPER_EMAIL + " / " + DONATION_URL + "\n";

namespace {

// Qt::Window gives it a frame of its own although root is its parent, so it can be seen while root
// is hidden.
class DisclaimerWindow : public QWidget {
public:
    explicit DisclaimerWindow(QWidget* root) : QWidget(root, Qt::Window), root_(root) {
        set_widget_family(this, WidgetFamily::Themed);
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName("disclaimer");
        setWindowTitle("Disclaimer & Terms of Use");
        resize(600, 500);
        setWindowModality(Qt::ApplicationModal);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 0);
        layout->setSpacing(0);
        auto* text = new ThemedTextBox(this);
        text->setFont(QFont("Helvetica", 18));
        // The window's 600 pixels less the two side margins of 20 leave exactly these 560.
        text->setFixedSize(560, 400);
        text->setPlainText(QString::fromStdString(DISCLAIMER_TEXT));
        text->setReadOnly(true);
        layout->addWidget(text, 0, Qt::AlignHCenter);
        layout->addSpacing(20 + 10);

        auto* accept_button = new ThemedButton("Accept", this);
        accept_button->configure({QFont("Helvetica", 18, QFont::Bold), 12, {}, {}, {}, {}});
        QObject::connect(accept_button, &QPushButton::clicked, this, [this] { accept(); });
        layout->addWidget(accept_button, 0, Qt::AlignHCenter);
        layout->addSpacing(10);
        answer_with_keys(this, accept_button);
    }

    // The flag must be set first, because close() runs closeEvent() before it returns and would
    // otherwise quit the application. Reading root_ afterwards works because WA_DeleteOnClose only
    // schedules the deletion for the event loop.
    void accept() {
        accepted_ = true;
        close();
        root_->show();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (!accepted_) QApplication::quit();  // closing without Accept declines the terms
    }

private:
    QWidget* root_;
    bool accepted_ = false;
};

}  // namespace

// The window deletes itself once closed, so the caller must not delete it or use the returned
// pointer after that.
QWidget* show_disclaimer(QWidget* root) {
    root->hide();
    auto* window = new DisclaimerWindow(root);
    window->show();
    window->activateWindow();
    window->setFocus();
    return window;
}

}  // namespace orvelune
