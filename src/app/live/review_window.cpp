/*
 * Shows a finished review in a window of its own and hands its text to an AI chat page on request.
 * The caller supplies two strings: one is displayed in the scrolling box, the other is kept by the
 * AI button until it is pressed. The button then passes that text to open_chatgpt(), which goes
 * through the clipboard because the page is opened by its plain address and the user pastes the
 * text there.
 */
#include "app/live/review_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <iostream>

#include "app/windows/window_chrome.h"
#include "core/detection/config.h"

namespace orvelune {

namespace {

const QString SEPARATOR = QString(70, QChar(0x2015));

// The window's layout has a spacing of 0, so the gaps above and below the label are added as items
// of their own.
QLabel* add_label(QVBoxLayout* layout, const QString& text, const QFont& font, int space_above, int space_below) {
    auto* label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    layout->addSpacing(space_above);
    layout->addWidget(label);
    layout->addSpacing(space_below);
    return label;
}

}  // namespace

// The window deletes itself when closed, or goes with `root` if that is destroyed first, so a
// caller that keeps the returned pointer past a close needs a QPointer.
QWidget* build_review_window(QWidget* root, const std::string& display_text, const std::string& review_text) {
    auto* popup = new QWidget(root, Qt::Window);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName("review_window");
    popup->setWindowTitle("Chakra Activation Review");
    popup->resize(600, 1000);
    popup->setAutoFillBackground(true);
    close_with_keyboard(popup);

    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    add_label(layout, QString::fromUtf8("\U0001F9D8 Chakra Activation Summary"), QFont("Helvetica", 14, QFont::Bold),
              10, 10);

    auto* text = new QPlainTextEdit;
    text->setObjectName("review_text");
    text->setFont(QFont("Helvetica", 10));
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text->setPlainText(QString::fromStdString(display_text));
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    auto* text_area = new QVBoxLayout;
    text_area->setContentsMargins(10, 5, 10, 5);
    text_area->addWidget(text);
    layout->addLayout(text_area, 1);

    QLabel* separator = add_label(layout, SEPARATOR, QFont(), 10, 10);
    separator->setStyleSheet("color: gray;");
    // The rule is wider than the window; it is cut at the sides rather than
    // widening the window.
    separator->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    add_label(layout, QString::fromUtf8("\U0001F4D0 Detailed Chakra Energy Percentages"),
              QFont("Helvetica", 12, QFont::Bold), 5, 2);

    auto* close = new QPushButton("Close");
    QObject::connect(close, &QPushButton::clicked, popup, &QWidget::close);
    layout->addSpacing(15);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    // This has to come after the layout is set, which the function looks up on the popup, and
    // before the palette loop below, which reaches just the children that exist by then.
    add_ai_review_button(popup, review_text);
    // The review keeps the system's light look, not the main window's: each
    // widget gets it, since the application's palette outranks inheritance.
    const QPalette light = popup->style()->standardPalette();
    popup->setPalette(light);
    for (QWidget* widget : popup->findChildren<QWidget*>()) widget->setPalette(light);
    // On a short screen the window shrinks to it and its text scrolls, so
    // its buttons stay in reach.
    show_inside_screen(popup);
    return popup;
}

QPushButton* add_ai_review_button(QWidget* popup, const std::string& review_text) {
    auto* button = new QPushButton(
        QString::fromUtf8("\U0001F916 AI Review (via ChatGPT) - paste (control + v) into text box"), popup);
    button->setObjectName("ai_review_button");
    button->setStyleSheet("QPushButton { color: white; background-color: purple; padding: 4px 10px; }");
    // The handler holds its own copy of the text, so the caller's string may be gone by the time
    // of the click.
    QObject::connect(button, &QPushButton::clicked, button, [review_text] { open_chatgpt(review_text); });
    auto* layout = qobject_cast<QVBoxLayout*>(popup->layout());
    layout->addSpacing(10);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    return button;
}

void open_chatgpt(const std::string& review_text) {
    const QString text = QString::fromStdString(review_text);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) clipboard->setText(text);
    // setText() reports no failure, so the text is read back and compared. Opening the page
    // without it would leave the user pasting whatever the clipboard held before.
    if (!clipboard || clipboard->text() != text) {
        std::cerr << "Could not put the review on the clipboard; the AI page was not opened." << std::endl;
        return;
    }
    QDesktopServices::openUrl(QUrl(CHATGPT_URL));
}

}  // namespace orvelune
