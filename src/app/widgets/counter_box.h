#pragma once

#include <QGroupBox>
#include <QLabel>
#include <string>
#include <vector>

namespace orvelune {

// One band's hit counter, "{label}: {count}". It keeps the width it is
// given, whatever the count, and wraps its text at word boundaries within it.
class CounterLabel : public QLabel {
public:
    // Counts up to this many digits fit in the width a counter asks for.
    static constexpr int COUNT_DIGITS = 5;

    CounterLabel(const std::string& band_label, QWidget* parent);

    // The least width at which the text with the widest count fits in
    // `lines` lines.
    int width_for_lines(int lines) const;
    void fix_width(int width);
    // Shows `text`, as many lines high as it takes at the label's width.
    void set_counter_text(const QString& text);

private:
    void fit_height();

    QString before_count_;
};

// The box of hit counters, two columns of one width. It fits itself into
// the width it is offered: each counter on one line, with room for its
// count to grow, where the width allows; otherwise wrapped, but never into
// more than two lines.
class CounterBox : public QGroupBox {
public:
    CounterBox(const QString& title, QWidget* parent);

    void add(CounterLabel* counter);
    void fit_to(int width);

private:
    std::vector<CounterLabel*> counters_;
    // The counters' one-line and least widths, for the font they were
    // measured in.
    QString measured_font_;
    int one_line_ = 0;
    int least_ = 0;
};

}  // namespace orvelune
