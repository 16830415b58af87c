/*
 * Arranges counter labels in two columns and gives them all one width that follows the space at
 * hand. add fills the grid, and fit_to measures the labels when needed, picks the common width and
 * fixes it on each, from which the label works out its wrapped height.
 */
#include "app/widgets/counter_box.h"

#include <QGridLayout>
#include <algorithm>

#include "app/widgets/grid_placement.h"

namespace orvelune {

namespace {

constexpr int BOX_MARGIN = 10;
constexpr int COUNTER_PAD_X = 5;
constexpr int COUNTER_PAD_Y = 2;
constexpr int MOST_LINES = 2;

// Digits can differ in width, so measuring with the widest keeps the label's width valid for
// whatever number it shows.
QString widest_digits(const QFontMetrics& metrics, int count) {
    QChar widest('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) > metrics.horizontalAdvance(widest)) widest = QChar(digit);
    }
    return QString(count, widest);
}

// Where `text` lies when wrapped at word boundaries into lines of `width`
// pixels, as a label draws it; wider than `width` where a word sticks out.
QRect wrapped(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.boundingRect(QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, text);
}

}  // namespace

CounterLabel::CounterLabel(const std::string& band_label, QWidget* parent)
    : QLabel(parent), before_count_(QString::fromStdString(band_label) + ": ") {
    setWordWrap(true);
}

int CounterLabel::width_for_lines(int lines) const {
    const QString text = before_count_ + widest_digits(fontMetrics(), COUNT_DIGITS);
    const int one_line = fontMetrics().horizontalAdvance(text) + 1;
    int narrow = 0;  // too narrow
    int wide = one_line;
    // Halves the interval until the bounds are one pixel apart, with narrow too small and wide the
    // answer. A width that a single word overruns counts as too small, even if the line count
    // fits.
    while (wide - narrow > 1) {
        const int middle = (narrow + wide) / 2;
        const QRect bounds = wrapped(fontMetrics(), text, middle);
        const bool fits = bounds.width() <= middle && bounds.height() <= lines * fontMetrics().height();
        (fits ? wide : narrow) = middle;
    }
    const QMargins margins = contentsMargins();
    return wide + margins.left() + margins.right() + 2 * margin();
}

// The width must be set first, since the height depends on where the text wraps. New text can wrap
// differently, so set_counter_text fits the height again.
void CounterLabel::fix_width(int width) {
    setFixedWidth(width);
    fit_height();
}

void CounterLabel::set_counter_text(const QString& text) {
    setText(text);
    fit_height();
}

void CounterLabel::fit_height() {
    const QMargins margins = contentsMargins() + QMargins(margin(), margin(), margin(), margin());
    const QRect bounds = wrapped(fontMetrics(), text(), width() - margins.left() - margins.right());
    setFixedHeight(bounds.height() + margins.top() + margins.bottom());
}

CounterBox::CounterBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
}

void CounterBox::add(CounterLabel* counter) {
    const int index = static_cast<int>(counters_.size());
    // Fills row by row: counter 4 goes to row 2, column 0.
    place(qobject_cast<QGridLayout*>(layout()), counter, {index / 2, index % 2}, Stick::West,
          padding(COUNTER_PAD_X, COUNTER_PAD_Y));
    counters_.push_back(counter);
    // Makes the next fit_to measure again, now with the new counter.
    measured_font_.clear();
}

void CounterBox::fit_to(int width) {
    if (counters_.empty()) return;
    // Measuring is a search per label, so it is repeated only after an add or a font change. The
    // first counter's font stands for all.
    if (counters_.front()->font().key() != measured_font_) {
        measured_font_ = counters_.front()->font().key();
        one_line_ = 0;
        least_ = 0;
        for (const CounterLabel* counter : counters_) {
            one_line_ = std::max(one_line_, counter->width_for_lines(1));
            least_ = std::max(least_, counter->width_for_lines(MOST_LINES));
        }
    }
    const QMargins around = contentsMargins() + layout()->contentsMargins();
    const int columns_width = width - around.left() - around.right() - 2 * 2 * COUNTER_PAD_X;
    // With limits of 80 and 150, a share of 130 is used as it is, 60 becomes 80 and 190 becomes
    // 150.
    const int counter_width = std::clamp(columns_width / 2, least_, one_line_);
    for (CounterLabel* counter : counters_) counter->fix_width(counter_width);
}

}  // namespace orvelune
