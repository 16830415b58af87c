/*
 * Holds the instructions text and the window that shows it, with a button to close the window and
 * one that opens the support page in the browser. show_setup() creates the window, shows it and
 * brings it to the front. The window deletes itself on closing, so nobody has to keep or free the
 * returned pointer. At start-up run_program() raises the disclaimer after this window, which
 * therefore ends up behind it.
 */
#include "app/live/setup.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/widgets/widget_families.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"

namespace orvelune {

namespace {
// SETUP_TEXT is built from this string during static initialization. Within one source file that
// runs from top to bottom, so the rule must stay defined above the text.
const std::string RULE(33, '-');
}

// Adjacent literals are joined before any + is applied, so each + has a std::string on one side.
// Two literals with a + between them would not compile. The header's extern declaration gives this
// const external linkage.
const std::string SETUP_TEXT =
    "\n"
    "\U0001F6E0\uFE0F Setup Instructions\n" +
    RULE +
    "\n"
    "1. Connect a working microphone, USB or built in.\n"
    "2. Make sure your system allows this app to use the microphone.\n"
    "3. Wired headphones give the best results: they keep the speakers from feeding back into the microphone.\n"
    "4. Play audio through your speakers or let your surroundings sound; the app listens in real time.\n"
    "5. Adjust the \"Filter Strength\" when detection seems too sensitive or too weak.\n"
    "\n"
    "\U0001F3B6 How to Use\n" +
    RULE +
    "\n"
    "- The FFT graph shows the spectrum of the sound in real time.\n"
    "- Detected chakra frequencies are marked with vertical lines.\n"
    "- The counts in the panel on the right go up as frequencies are identified.\n"
    "- The Review button analyses your chakra balance and adds observations.\n"
    "\n"
    "\u2753 Common Questions\n" +
    RULE +
    "\n"
    "Q: I see false detections or too many hits.\n"
    "A: Make the filter stronger (Increase Filter), or weaker if nothing shows, and try again.\n"
    "\n"
    "Q: The app shows no detections.\n"
    "A: Make sure the sound is loud enough and check the microphone input device in your system settings.\n"
    "\n"
    "Q: Can I use headphones instead of speakers?\n"
    "A: The app works best when the microphone hears the music; with headphones it detects nothing unless the "
    "audio is routed to it internally.\n"
    "\n"
    "Q: Is this medical advice?\n"
    "A: No. This app is experimental, spiritual and educational only, and no substitute for medical treatment.\n"
    "\n"
    "\U0001F680 Planned Features\n" +
    RULE +
    "\n"
    "- AI-powered chakra and energy readings\n"
    "- Mobile versions for iOS and Android\n"
    "- An offline, self-contained AI that needs no internet\n"
    "- Deeper review summaries with emotional and spiritual insights\n"
    "- Custom alerts for healing tones and disruptive frequencies\n"
    "- A view of your chakra activations over time\n"
    "\n"
    "\U0001F49C Support the Project\n" +
    RULE +
    "\n"
    "This app is free to use. To support its development, learn more or make a suggestion, follow the link "
    "below.\n";

SetupWindow::SetupWindow(QWidget* root) : QWidget(root, Qt::Window) {
    set_widget_family(this, WidgetFamily::Themed);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("setup");
    setWindowTitle("App Setup & Instructions");
    resize(700, 800);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    auto* frame = new ThemedFrame(this);
    outer->addWidget(frame);

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* text = new ThemedTextBox(frame);
    text->setFont(QFont("Helvetica", 18));
    text->setMinimumSize(200, 150);
    text->setPlainText(QString::fromStdString(SETUP_TEXT));
    text->setReadOnly(true);
    // The stretch of 1 gives the text box the height that the buttons and gaps leave over, so
    // resizing the window changes the text area and not the buttons.
    layout->addWidget(text, 1);

    auto* close = new ThemedButton("Close", frame);
    close->configure({QFont("Helvetica", 18, QFont::Bold), 12, {}, {}, {}, {}});
    // The QPointer turns null once the window is destroyed, and close_popup() then does nothing. A
    // plain pointer would be left dangling instead.
    QPointer<SetupWindow> self(this);
    QObject::connect(close, &QPushButton::clicked, this, [self] { close_popup(self); });
    layout->addSpacing(10);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(10);

    auto* donate = new ThemedButton("Donate / Support", frame);
    donate->configure({QFont("Helvetica", 18), 12, {}, {}, {}, {}});
    QObject::connect(donate, &QPushButton::clicked, this, [] { open_donation(); });
    layout->addSpacing(5);
    layout->addWidget(donate, 0, Qt::AlignHCenter);
    layout->addSpacing(5);
    answer_with_keys(this, close);
}

// Static, with the window as an argument, so that it can be called with null. Closing also
// schedules the deletion, because the constructor sets WA_DeleteOnClose.
void SetupWindow::close_popup(SetupWindow* window) {
    if (window) window->close();
}

void SetupWindow::open_donation() {
    QDesktopServices::openUrl(QUrl(DONATION_URL));
}

// Raising and activating follow the showing, since a hidden window can't take the focus. Whoever
// shows another window afterwards decides which one ends in front.
QWidget* show_setup(QWidget* root) {
    auto* window = new SetupWindow(root);
    show_inside_screen(window);
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace orvelune
