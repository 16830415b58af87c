#include "app/widgets/figure.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/widgets/image_shrink.h"

namespace orvelune {

namespace {

const QColor FIGURE_BACKGROUND("#1A1A1A");
const QColor AXES_BACKGROUND("#101010");
const QColor AXIS_COLOR("#B8B8B8");
const QColor GRID_COLOR("#2E2E2E");
// Small enough that the figure, the counters and the alert panel share a
// laptop screen; large enough for the tick labels.
const QSize MINIMUM_SIZE(360, 150);
// Text sizes of a saved picture, in pixels.
constexpr int PICTURE_TITLE_PIXELS = 22;
constexpr int PICTURE_HEADING_PIXELS = 18;
constexpr int PICTURE_TEXT_PIXELS = 15;

// Top and right axes come here with `labelled` false and keep only their base line, which closes
// the frame. set_x_range() and set_y_range() do not move them, so their grid would not match the
// labels.
void style_axis(QCPAxis* axis, bool labelled) {
    axis->setVisible(true);
    axis->setBasePen(QPen(AXIS_COLOR));
    axis->setTickPen(QPen(AXIS_COLOR));
    axis->setSubTickPen(QPen(AXIS_COLOR));
    axis->setTickLabelColor(AXIS_COLOR);
    axis->setTicks(labelled);
    axis->setTickLabels(labelled);
    axis->grid()->setPen(QPen(GRID_COLOR, 0, Qt::DotLine));
    axis->grid()->setVisible(labelled);
    axis->ticker()->setTickCount(4);  // keeps five-digit tick labels apart on a narrow axes
}

// The plot holds the items of all its axes in one list; the clip rectangle ties an item to its
// axes. The result is a separate list, so a caller may remove items while walking it.
QList<QCPAbstractItem*> items_on(QCPAxisRect* axes) {
    QList<QCPAbstractItem*> found;
    QCustomPlot* plot = axes->parentPlot();
    for (int index = 0; index < plot->itemCount(); ++index) {
        QCPAbstractItem* item = plot->item(index);
        if (item->clipAxisRect() == axes) found.append(item);
    }
    return found;
}

}  // namespace

Figure::Figure(QSize size, int layout_margin, int axes_count, QWidget* parent)
    : QCustomPlot(parent), size_(size), layout_margin_(layout_margin) {
    // A replot draws the layers at once; the widget is painted with the rest
    // of the window's changes in the next paint pass, and over all of its
    // area, so nothing beneath it is painted first.
    setPlottingHint(QCP::phImmediateRefresh, false);
    // Nothing is drawn on the overlay on its own (no selection rectangle),
    // so it shares the other layers' buffer: each replot clears, and each
    // paint and snapshot lays, one figure-sized buffer instead of two.
    layer("overlay")->setMode(QCPLayer::lmLogical);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setBackground(FIGURE_BACKGROUND);
    setMinimumSize(MINIMUM_SIZE);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plotLayout()->clear();
    plotLayout()->setMargins(QMargins(layout_margin, layout_margin, layout_margin, layout_margin));
    plotLayout()->setColumnSpacing(layout_margin);
    for (int column = 0; column < axes_count; ++column) {
        auto* axes = new QCPAxisRect(this);
        axes->setBackground(AXES_BACKGROUND);
        style_axis(axes->axis(QCPAxis::atBottom), true);
        style_axis(axes->axis(QCPAxis::atLeft), true);
        style_axis(axes->axis(QCPAxis::atTop), false);
        style_axis(axes->axis(QCPAxis::atRight), false);
        plotLayout()->addElement(0, column, axes);
    }
}

// Builds a plot that lives only for this call and owns what is created on it. Row 0 holds the
// title; with two axes, the headings are in rows 1 and 3 and the plots in rows 2 and 4.
QImage Figure::picture(QSize size, const QString& title, const std::vector<AxesTexts>& texts) const {
    // Text sized for a picture read at its own size, not for the window.
    const auto font_of = [this](int pixels, bool bold) {
        QFont chosen = font();
        chosen.setPixelSize(pixels);
        chosen.setBold(bold);
        return chosen;
    };
    QCustomPlot plot;
    plot.setBackground(FIGURE_BACKGROUND);
    plot.resize(size);
    plot.plotLayout()->clear();
    plot.plotLayout()->setMargins(QMargins(layout_margin_, layout_margin_ / 2, layout_margin_, layout_margin_ / 2));
    // The shared margin group gives the stacked axes equal left and right margins, so that their
    // edges line up even where one has wider tick labels.
    auto* margins = new QCPMarginGroup(&plot);
    const auto add_text = [&plot](int row, const QString& text, const QFont& font) {
        auto* element = new QCPTextElement(&plot, text, font);
        element->setTextColor(AXIS_COLOR);
        plot.plotLayout()->addElement(row, 0, element);
    };
    int row = 0;
    add_text(row++, title, font_of(PICTURE_TITLE_PIXELS, true));
    for (int index = 0; index < axisRectCount(); ++index) {
        const QCPAxisRect* source = axisRect(index);
        const AxesTexts text = index < int(texts.size()) ? texts[size_t(index)] : AxesTexts{};
        add_text(row++, text.title, font_of(PICTURE_HEADING_PIXELS, true));
        auto* axes = new QCPAxisRect(&plot);
        axes->setBackground(AXES_BACKGROUND);
        axes->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
        for (const auto side : {QCPAxis::atBottom, QCPAxis::atLeft, QCPAxis::atTop, QCPAxis::atRight}) {
            QCPAxis* axis = axes->axis(side);
            style_axis(axis, side == QCPAxis::atBottom || side == QCPAxis::atLeft);
            axis->setRange(source->axis(side)->range());
            axis->setLabelColor(AXIS_COLOR);
            axis->setLabelFont(font_of(PICTURE_TEXT_PIXELS, false));
            axis->setTickLabelFont(font_of(PICTURE_TEXT_PIXELS, false));
            axis->ticker()->setTickCount(8);
        }
        axes->axis(QCPAxis::atBottom)->setLabel(text.x_label);
        axes->axis(QCPAxis::atLeft)->setLabel(text.y_label);
        plot.plotLayout()->addElement(row++, 0, axes);
        for (const QCPGraph* line : source->graphs()) {
            auto* copy = new QCPGraph(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
            copy->setPen(line->pen());
            copy->data()->set(*line->data());
        }
        for (QCPAbstractItem* item : items_on(const_cast<QCPAxisRect*>(source))) {
            const auto* marker = dynamic_cast<const QCPItemStraightLine*>(item);
            if (!marker) continue;
            auto* copy = new QCPItemStraightLine(&plot);
            copy->setClipAxisRect(axes);
            copy->setPen(marker->pen());
            for (const auto& [to, from] :
                 {std::pair{copy->point1, marker->point1}, std::pair{copy->point2, marker->point2}}) {
                // A position starts out on the plot's default axes, which went when the layout was
                // cleared, so each end is tied to this rectangle's axes for its coordinates to
                // count in plot units.
                to->setAxes(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
                to->setAxisRect(axes);
                to->setCoords(from->coords());
            }
        }
    }
    plot.replot();
    return plot.toPixmap(size.width(), size.height()).toImage();
}

namespace {

// Where a dense line runs, column by column: each column from where the line
// entered it to every point in it, so neighbouring columns join as the
// stroked line would. The spans are whole pixels as wide as the pen.
class ColumnSpans {
public:
    ColumnSpans(double pen_width, int columns) : width_(std::max(1.0, pen_width)) { spans_.reserve(columns + 2); }

    // Column `column` (its left edge in pixels) covers `low` to `high`.
    void add(double column, double low, double high) {
        const int left = int(std::lround(column + 0.5 - width_ / 2));
        const int top = int(std::lround(low - width_ / 2));
        spans_.append(
            QRect(left, top, int(std::lround(width_)), std::max(1, int(std::lround(high + width_ / 2)) - top)));
    }

    // Fills the spans without antialiasing, in the pen's colour.
    void fill(QCPPainter* painter, const QColor& color) const {
        const bool antialiased = painter->testRenderHint(QPainter::Antialiasing);
        const QPen pen = painter->pen();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRects(spans_);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(pen);
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
    }

private:
    double width_;
    QVector<QRect> spans_;
};

bool fills_columns(const QPen& pen) {
    return pen.style() == Qt::SolidLine && pen.color().alpha() != 0;
}

// The linear map of an axis from coordinates to pixels, as a * coord + b.
struct PixelMap {
    double a;
    double b;
    explicit PixelMap(const QCPAxis* axis) {
        const QCPRange range = axis->range();
        const double low = axis->coordToPixel(range.lower);
        a = (axis->coordToPixel(range.upper) - low) / range.size();
        b = low - a * range.lower;
    }
    double operator()(double coord) const { return a * coord + b; }
};

}  // namespace

void DenseLineGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    const QPen pen = painter->pen();
    // Evenly spaced data with more points than columns leaves no column empty.
    const double columns = lines.size() < 2 ? 0 : std::abs(lines.last().x() - lines.first().x());
    if (lines.size() < 2 || !fills_columns(pen) || lines.size() <= columns) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    ColumnSpans spans(pen.widthF(), int(columns));
    int index = 0;
    double entry = lines[0].y();
    while (index < lines.size()) {
        const double column = std::floor(lines[index].x());
        double low = entry;
        double high = entry;
        for (; index < lines.size() && std::floor(lines[index].x()) == column; ++index) {
            low = std::min(low, lines[index].y());
            high = std::max(high, lines[index].y());
            entry = lines[index].y();
        }
        spans.add(column, low, high);
    }
    spans.fill(painter, pen.color());
}

void DenseLineGraph::draw(QCPPainter* painter) {
    if (!draw_columns(painter)) QCPGraph::draw(painter);
}

bool DenseLineGraph::draw_columns(QCPPainter* painter) const {
    // The common case of a plain line on linear axes, read straight from the
    // data: each column's extremes are found among the values and only they
    // are turned into pixels, where the adaptive sampling would copy and
    // place every point.
    const QCPAxis* key_axis = mKeyAxis.data();
    const QCPAxis* value_axis = mValueAxis.data();
    if (!key_axis || !value_axis || mDataContainer->isEmpty() || !(key_axis->range().size() > 0) ||
        !(value_axis->range().size() > 0))
        return false;
    if (mLineStyle != lsLine || !mScatterStyle.isNone() || mBrush.style() != Qt::NoBrush || mChannelFillGraph ||
        !mSelection.isEmpty() || !fills_columns(mPen) || key_axis->orientation() != Qt::Horizontal ||
        key_axis->scaleType() != QCPAxis::stLinear || value_axis->scaleType() != QCPAxis::stLinear)
        return false;
    QCPGraphDataContainer::const_iterator begin;
    QCPGraphDataContainer::const_iterator end;
    getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
    if (end - begin < 2) return false;
    const PixelMap x_of(key_axis);
    const PixelMap y_of(value_axis);
    const double columns = x_of((end - 1)->key) - x_of(begin->key);
    if (!(x_of.a > 0) || double(end - begin) <= columns) return false;
    // Far past the axes a point is clipped away anyway; held near them its
    // span still reaches across.
    const QRect area = key_axis->axisRect()->rect();
    const double reach = 2 * std::max(1.0, mPen.widthF()) + 1;
    const auto pixel_of = [&](double value) {
        return std::clamp(y_of(value), area.top() - reach, area.bottom() + reach);
    };
    ColumnSpans spans(mPen.widthF(), int(columns));
    double entry = std::numeric_limits<double>::quiet_NaN();
    for (auto point = begin; point != end;) {
        const double column = std::floor(x_of(point->key));
        const double next_column_key = (column + 1 - x_of.b) / x_of.a;
        // std::min and std::max keep what they hold against a NaN value.
        double low = std::isnan(entry) ? std::numeric_limits<double>::infinity() : entry;
        double high = std::isnan(entry) ? -std::numeric_limits<double>::infinity() : entry;
        // The first point always counts, whatever rounding says of the
        // column's edge.
        do {
            entry = point->value;
            low = std::min(low, entry);
            high = std::max(high, entry);
            ++point;
        } while (point != end && point->key < next_column_key);
        if (low > high) continue;  // only NaNs
        const double one = pixel_of(low);
        const double other = pixel_of(high);
        spans.add(column, std::min(one, other), std::max(one, other));
    }
    applyDefaultAntialiasingHint(painter);
    spans.fill(painter, mPen.color());
    return true;
}

// The order matters: the layout runs at size_ with automatic margins, the result is recorded as
// fractions, and only then are those margins turned off and the real viewport put back. Tick
// labels are measured with the present ranges, so set those first.
void Figure::fit_layout() {
    const QRect actual_viewport = viewport();
    plotLayout()->setMargins(QMargins(layout_margin_, layout_margin_, layout_margin_, layout_margin_));
    plotLayout()->setColumnSpacing(layout_margin_);
    fitted_.clear();
    setViewport(QRect(QPoint(0, 0), size_));
    QCustomPlot::updateLayout();
    for (int index = 0; index < axisRectCount(); ++index) {
        const QRect inner = axisRect(index)->rect();
        fitted_.push_back({QRectF(double(inner.x()) / size_.width(), double(inner.y()) / size_.height(),
                                  double(inner.width()) / size_.width(), double(inner.height()) / size_.height()),
                           axisRect(index)->margins()});
        // Otherwise QCustomPlot would work the margins out again at each layout and overwrite
        // those from set_fitted_margins().
        axisRect(index)->setAutoMargins(QCP::msNone);
    }
    // The space around and between the axes is now part of each axes' own margins, so the outer
    // rectangles can fill the viewport without gaps.
    plotLayout()->setMargins(QMargins());
    plotLayout()->setColumnSpacing(0);
    setViewport(actual_viewport);
    updateLayout();
}

QRectF Figure::axes_share(int index) const {
    const QRect inner = axisRect(index)->rect();
    const QRect whole = viewport();
    return QRectF(double(inner.x() - whole.x()) / whole.width(), double(inner.y() - whole.y()) / whole.height(),
                  double(inner.width()) / whole.width(), double(inner.height()) / whole.height());
}

// The first pass places the outer rectangles, from which the margins are worked out; the second
// moves the inner rectangles to the new margins and is skipped when none changed.
void Figure::updateLayout() {
    QCustomPlot::updateLayout();
    if (set_fitted_margins()) QCustomPlot::updateLayout();
}

// Until fit_layout() has run, fitted_ is empty and nothing changes here. For the first column, a
// left share of 0.075 starts the axes at 120 in a figure 1600 wide; at 400 wide that would be 30,
// but if the labels had 50 pixels in the fitted layout, the margin stays 50.
bool Figure::set_fitted_margins() {
    const QRect whole = viewport();
    bool changed = false;
    for (int index = 0; index < std::min<int>(axisRectCount(), static_cast<int>(fitted_.size())); ++index) {
        QCPAxisRect* axes = axisRect(index);
        const QRect outer = axes->outerRect();
        const QRectF& share = fitted_[index].share;
        const QMargins& room = fitted_[index].label_room;
        const int left = whole.x() + static_cast<int>(std::lround(share.left() * whole.width()));
        const int top = whole.y() + static_cast<int>(std::lround(share.top() * whole.height()));
        const int right = whole.x() + static_cast<int>(std::lround((share.left() + share.width()) * whole.width()));
        const int bottom = whole.y() + static_cast<int>(std::lround((share.top() + share.height()) * whole.height()));
        const QMargins margins(std::max(left - outer.left(), room.left()), std::max(top - outer.top(), room.top()),
                               std::max(outer.left() + outer.width() - right, room.right()),
                               std::max(outer.top() + outer.height() - bottom, room.bottom()));
        if (margins != axes->margins()) {
            axes->setMargins(margins);
            changed = true;
        }
    }
    return changed;
}

// `size` is in widget pixels: 200 by 100 at a screen ratio of 1.5 gives 300 by 150 device pixels.
// An empty `size` gives a null pixmap; a figure with nothing drawn yet gives plain background.
QPixmap Figure::snapshot(QSize size) const {
    if (size.isEmpty()) return QPixmap();
    const double ratio = devicePixelRatioF();
    const QSize target = size * ratio;
    if (width() <= 0 || height() <= 0 || mPaintBuffers.isEmpty()) {
        QPixmap empty(target);
        empty.setDevicePixelRatio(ratio);
        empty.fill(FIGURE_BACKGROUND);
        return empty;
    }
    // The layers laid over the background at their own resolution, then
    // made smaller in this thread: a scaled draw would hand the pixels to a
    // pool of threads on every frame.
    QImage whole(this->size() * bufferDevicePixelRatio(), QImage::Format_RGB32);
    whole.setDevicePixelRatio(bufferDevicePixelRatio());
    whole.fill(FIGURE_BACKGROUND);
    {
        QCPPainter painter(&whole);
        for (const QSharedPointer<QCPAbstractPaintBuffer>& buffer : mPaintBuffers) buffer->draw(&painter);
    }
    QPixmap image = QPixmap::fromImage(shrink_image(whole, target));
    image.setDevicePixelRatio(ratio);
    return image;
}

// Plots are drawn at the screen's own resolution, not scaled up from a
// lower one.
void Figure::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    if (bufferDevicePixelRatio() != devicePixelRatioF()) {
        setBufferDevicePixelRatio(devicePixelRatioF());
        replot(rpQueuedRefresh);
    }
}

// The line registers itself with the plot, which owns it; the pointer is good until clear_axes()
// removes the line or the plot is destroyed.
QCPGraph* add_line(QCPAxisRect* axes, const QPen& pen) {
    auto* line = new DenseLineGraph(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
    line->setPen(pen);
    line->setAdaptiveSampling(true);
    return line;
}

namespace {

// Points beyond the shorter vector are dropped: 1000 x values with 990 y values make 990 points.
// Neither branch sorts, so x has to be ascending already, as the container searches its points by
// key.
template <typename Value>
void set_points(QCPGraph* line, const std::vector<double>& x, const std::vector<Value>& y) {
    const size_t count = std::min(x.size(), y.size());
    QCPGraphDataContainer& data = *line->data();
    // A line redrawn every frame keeps its number of points: they are
    // overwritten where they are.
    if (size_t(data.size()) == count) {
        auto point = data.begin();
        for (size_t index = 0; index < count; ++index, ++point) {
            point->key = x[index];
            point->value = double(y[index]);
        }
        return;
    }
    QVector<QCPGraphData> points(static_cast<int>(count));
    for (size_t index = 0; index < count; ++index) {
        points[static_cast<int>(index)] = QCPGraphData(x[index], double(y[index]));
    }
    data.set(points, true);
}

}  // namespace

void set_line_data(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y) {
    set_points(line, x, y);
}

void set_line_data(QCPGraph* line, const std::vector<double>& x, const std::vector<int16_t>& y) {
    set_points(line, x, y);
}

void clear_markers(QCPAxisRect* axes) {
    QCustomPlot* plot = axes->parentPlot();
    for (QCPAbstractItem* item : items_on(axes)) plot->removeItem(item);
}

void set_x_range(QCPAxisRect* axes, double low, double high) {
    axes->axis(QCPAxis::atBottom)->setRange(low, high);
}

void set_y_range(QCPAxisRect* axes, double low, double high) {
    axes->axis(QCPAxis::atLeft)->setRange(low, high);
}

QCPItemStraightLine* add_vertical_marker(QCPAxisRect* axes, double x, const QColor& color, Qt::PenStyle style) {
    auto* marker = new QCPItemStraightLine(axes->parentPlot());
    marker->setClipAxisRect(axes);
    for (QCPItemPosition* end : {marker->point1, marker->point2}) {
        end->setAxes(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
        end->setAxisRect(axes);
    }
    // The item runs without end through its two points, so the y values 0 and 1 only make it
    // vertical; it spans the axes whatever the y range.
    marker->point1->setCoords(x, 0);
    marker->point2->setCoords(x, 1);
    marker->setPen(QPen(color, 1, style));
    return marker;
}

FigureMirror::FigureMirror(Figure* figure, QSize size, QWidget* parent)
    : QWidget(parent), figure_(figure), size_(size) {
    // paintEvent covers the whole widget: what lies beneath is not painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QObject::connect(figure_, &QCustomPlot::afterReplot, this, [this] { take_snapshot(); });
}

// Replots while the mirror is hidden cost no snapshot; showEvent() catches up. A figure 800 by 400
// in a mirror 300 by 300 gives a picture of 300 by 150, which paintEvent() centres with 75 pixels
// above and below.
void FigureMirror::take_snapshot() {
    if (!isVisible() || !figure_->isVisible()) return;
    snapshot_ = figure_->snapshot(figure_->size().scaled(size(), Qt::KeepAspectRatio));
    update();
}

void FigureMirror::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    take_snapshot();
}

void FigureMirror::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    take_snapshot();
}

void FigureMirror::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FIGURE_BACKGROUND);
    if (snapshot_.isNull()) return;
    const QSize shown = snapshot_.deviceIndependentSize().toSize();
    painter.drawPixmap(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), snapshot_);
}

}  // namespace orvelune
