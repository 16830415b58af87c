#pragma once

#include <QHash>
#include <QPlainTextEdit>
#include <QTextCharFormat>

namespace orvelune {

// A read-only log box sized in characters and lines. QPlainTextEdit lays out
// only what it shows, so appending stays cheap however long the log grows.
class TextBox : public QPlainTextEdit {
public:
    // On a small screen the box shrinks to `least_lines` lines of a narrower box.
    TextBox(int width_chars, int height_lines, QWidget* parent = nullptr, int least_lines = 4);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Appends `text` at the end in `format`. The box accepts edits only for the
    // span of the call, then follows the end.
    void append_text(const QString& text, const QTextCharFormat& format = QTextCharFormat());
    // Deletes the whole content the same way.
    void clear_text();

    // Appends made while a Batch lives go into the document at once, in
    // order, but the box lays them out and follows the end only once, when
    // the batch ends.
    class Batch {
    public:
        explicit Batch(TextBox* box);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TextBox* box_;
    };

    // The named text style, created at its first use.
    QTextCharFormat& text_style(const QString& name) { return styles_[name]; }
    QStringList style_names() const { return styles_.keys(); }

private:
    QSize size_for(int width_chars, int height_lines) const;

    int width_chars_;
    int height_lines_;
    int least_lines_;
    int open_batches_ = 0;
    QHash<QString, QTextCharFormat> styles_;
};

}  // namespace orvelune
