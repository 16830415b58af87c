#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QTextCharFormat>

namespace orvelune {

// A read-only log box sized in characters and lines. QPlainTextEdit lays out
// only what it shows, so appending stays cheap however long the log grows.
class TextBox : public QPlainTextEdit {
public:
    TextBox(int width_chars, int height_lines, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // Appends `text` at the end in `format`. The box accepts edits only for the
    // span of the call, then follows the end.
    void append_text(const QString& text, const QTextCharFormat& format = QTextCharFormat());
    // Deletes the whole content the same way.
    void clear_text();

    // The named text style, created at its first use.
    QTextCharFormat& text_style(const QString& name) { return styles_[name]; }
    QStringList style_names() const { return styles_.keys(); }

private:
    int width_chars_;
    int height_lines_;
    QHash<QString, QTextCharFormat> styles_;
};

}  // namespace orvelune
