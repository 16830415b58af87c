/*
 * Builds dark QCustomPlot figures with a row of axes, fills those axes with lines and markers, and
 * mirrors a figure as a scaled picture in another widget. The free functions take one axes and
 * reach the plot through it, so one column can change without touching its neighbours. None of
 * them replots: new content shows at the next replot, which is also the signal that makes
 * FigureMirror grab a new picture.
 */
#include "figure.h"

#include <QPainter>

namespace orvelune {

namespace {

const QColor FIGURE_BACKGROUND("#1A1A1A");
const QColor AXES_BACKGROUND("#101010");
const QColor AXIS_COLOR("#B8B8B8");
const QColor GRID_COLOR("#2E2E2E");

// An unlabelled axis keeps its base line, so the top and right sides close the frame without
// ticks, numbers or grid.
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

// The plot lists items only as a whole, so the clip rect tells which axes an item belongs to.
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

Figure::Figure(QSize size, int layout_margin, int axes_count, QWidget* parent) : QCustomPlot(parent), size_(size) {
    setBackground(FIGURE_BACKGROUND);
    setMinimumSize(300, 260);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Drops the axis rect that QCustomPlot makes by itself, so that column 0 is free for the first
    // axes below.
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

QCPGraph* add_line(QCPAxisRect* axes, const QPen& pen) {
    QCPGraph* line = axes->parentPlot()->addGraph(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
    line->setPen(pen);
    line->setAdaptiveSampling(true);
    return line;
}

// Pairs the values up to the shorter vector: 5 x and 3 y give 3 points, and an empty vector
// empties the line.
void set_line_data(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y) {
    const size_t count = std::min(x.size(), y.size());
    QVector<QCPGraphData> points(static_cast<int>(count));
    for (size_t index = 0; index < count; ++index) points[static_cast<int>(index)] = QCPGraphData(x[index], y[index]);
    // `true` promises points already sorted by x and skips the sort, so callers must pass
    // ascending x.
    line->data()->set(points, true);
}

// Deletes the lines and items, so pointers kept from add_line or add_vertical_marker are invalid
// afterwards. Both loops walk a separate list, which the removals do not disturb.
void clear_axes(QCPAxisRect* axes) {
    QCustomPlot* plot = axes->parentPlot();
    for (QCPGraph* line : axes->graphs()) plot->removeGraph(line);
    for (QCPAbstractItem* item : items_on(axes)) plot->removeItem(item);
}

void set_x_range(QCPAxisRect* axes, double low, double high) { axes->axis(QCPAxis::atBottom)->setRange(low, high); }

void set_y_range(QCPAxisRect* axes, double low, double high) { axes->axis(QCPAxis::atLeft)->setRange(low, high); }

QCPItemStraightLine* add_vertical_marker(QCPAxisRect* axes, double x, const QColor& color, Qt::PenStyle style) {
    auto* marker = new QCPItemStraightLine(axes->parentPlot());
    // Besides cutting the marker at the axes' edge, this is what lets clear_axes find it.
    marker->setClipAxisRect(axes);
    for (QCPItemPosition* end : {marker->point1, marker->point2}) {
        end->setAxes(axes->axis(QCPAxis::atBottom), axes->axis(QCPAxis::atLeft));
        end->setAxisRect(axes);
    }
    marker->point1->setCoords(x, 0);
    // The line runs endlessly through both points, so y = 0 and y = 1 give only its direction and
    // it spans any y range.
    marker->point2->setCoords(x, 1);
    marker->setPen(QPen(color, 1, style));
    return marker;
}

FigureMirror::FigureMirror(Figure* figure, QSize size, QWidget* parent)
    : QWidget(parent), figure_(figure), size_(size) {
    QObject::connect(figure_, &QCustomPlot::afterReplot, this, [this] { take_snapshot(); });
}

void FigureMirror::take_snapshot() {
    // Replots are skipped while either widget is hidden; showEvent catches up when the mirror
    // appears.
    if (!isVisible() || !figure_->isVisible()) return;
    snapshot_ = figure_->grab();
    update();
}

void FigureMirror::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    take_snapshot();
}

void FigureMirror::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FIGURE_BACKGROUND);
    if (snapshot_.isNull()) return;
    // Keeps the proportions and centres the rest: an 800x400 snapshot in a 400x400 widget is drawn
    // 400x200, starting 100 down.
    const QSize fitted = snapshot_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, snapshot_);
}

}  // namespace orvelune
