/*
 * A read-only text view that opens itself for each edit and scrolls to its end after appending.
 * Size hints are worked out from character and line counts with the current font. A batch counter
 * shared by the box and its Batch objects postpones the scrolling, and the document's layout work,
 * until the outermost batch ends.
 */
#include "app/widgets/text_box.h"

#include <QScrollBar>
#include <QTextCursor>

#include "app/widgets/kept_picture_scroll_bar.h"

namespace orvelune {

TextBox::TextBox(int width_chars, int height_lines, QWidget* parent, int least_lines)
    : QPlainTextEdit(parent), width_chars_(width_chars), height_lines_(height_lines), least_lines_(least_lines) {
    setUndoRedoEnabled(false);
    setReadOnly(true);
    setVerticalScrollBar(new KeptPictureScrollBar(Qt::Vertical, this));
}

namespace {
constexpr int LEAST_WIDTH_CHARS = 40;
}  // namespace

QSize TextBox::sizeHint() const {
    return size_for(width_chars_, height_lines_);
}

QSize TextBox::minimumSizeHint() const {
    // Takes the smaller of each pair, so a box asked for at 30 characters keeps 30 as its minimum,
    // while one of 100 may shrink to 40.
    return size_for(std::min(width_chars_, LEAST_WIDTH_CHARS), std::min(height_lines_, least_lines_));
}

QSize TextBox::size_for(int width_chars, int height_lines) const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins() + viewportMargins();
    const int frame = 2 * frameWidth();
    const int padding = 2 * static_cast<int>(document()->documentMargin());
    return QSize(
        metrics.horizontalAdvance(QLatin1Char('0')) * width_chars + padding + frame + margins.left() + margins.right(),
        metrics.lineSpacing() * height_lines + padding + frame + margins.top() + margins.bottom());
}

void TextBox::append_text(const QString& text, const QTextCharFormat& format) {
    setReadOnly(false);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    setReadOnly(true);
    if (open_batches_ == 0) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

TextBox::Batch::Batch(TextBox* box) : box_(box) {
    if (!box_) return;
    // The edit block belongs to the document, not to the cursor, so a temporary cursor can open it
    // and another can close it later.
    if (box_->open_batches_++ == 0) QTextCursor(box_->document()).beginEditBlock();
}

TextBox::Batch::~Batch() {
    // With two nested batches the count goes from 2 to 1 and nothing happens; the outer one brings
    // it to 0 and closes the block. The box must outlive its batches.
    if (!box_ || --box_->open_batches_ > 0) return;
    QTextCursor(box_->document()).endEditBlock();
    box_->verticalScrollBar()->setValue(box_->verticalScrollBar()->maximum());
}

void TextBox::clear_text() {
    setReadOnly(false);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    setReadOnly(true);
}

}  // namespace orvelune
