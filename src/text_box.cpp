/*
 * A log box that the user can read but not edit; its own methods write through a cursor on the
 * document.
 */
#include "text_box.h"

#include <QScrollBar>
#include <QTextCursor>

namespace orvelune {

TextBox::TextBox(int width_chars, int height_lines, QWidget* parent)
    : QPlainTextEdit(parent), width_chars_(width_chars), height_lines_(height_lines) {
    // Without this, each append would add to an undo history that grows with the log.
    setUndoRedoEnabled(false);
    setReadOnly(true);
}

// Measures a column by the width of "0", so the character count is exact only in a fixed-pitch
// font. Frame and document margin count twice, once for each side.
QSize TextBox::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins() + viewportMargins();
    const int frame = 2 * frameWidth();
    const int padding = 2 * static_cast<int>(document()->documentMargin());
    return QSize(metrics.horizontalAdvance(QLatin1Char('0')) * width_chars_ + padding + frame + margins.left() +
                     margins.right(),
                 metrics.lineSpacing() * height_lines_ + padding + frame + margins.top() + margins.bottom());
}

void TextBox::append_text(const QString& text, const QTextCharFormat& format) {
    setReadOnly(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    setReadOnly(true);
    QScrollBar* bar = verticalScrollBar();
    // Jumps to the end even when the user had scrolled up.
    bar->setValue(bar->maximum());
}

void TextBox::clear_text() {
    setReadOnly(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    setReadOnly(true);
}

}  // namespace orvelune
