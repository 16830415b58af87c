#pragma once

#include <qcustomplot.h>

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace orvelune {

// A plot figure with axes side by side in one row, drawn on its own canvas.
class Figure : public QCustomPlot {
public:
    // `size` is the figure size in pixels; `layout_margin` the space in pixels
    // around and between the axes' decorations.
    Figure(QSize size, int layout_margin, int axes_count, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }
    QCPAxisRect* axes(int index) const { return axisRect(index); }

    // Lays the axes out once at the figure's own size, with their current
    // ranges' tick labels. From then on each axes keeps its share of the
    // figure at any size, and never less room for its tick labels than that
    // layout gave them.
    void fit_layout();
    // Where axes `index` lies, as fractions of the figure's width and height.
    QRectF axes_share(int index) const;

    // The figure as its canvas last drew it, scaled down to `size`, made
    // from the layers already drawn rather than by drawing them again.
    QPixmap snapshot(QSize size) const;

    struct AxesTexts {
        QString title;
        QString x_label;
        QString y_label;
    };
    // The figure drawn anew at `size` for a file: its axes one above the
    // other, each under its title and with its axes labelled, with the
    // same lines, markers and ranges. The figure itself is left as it is.
    QImage picture(QSize size, const QString& title, const std::vector<AxesTexts>& texts) const;

protected:
    void updateLayout() override;
    void showEvent(QShowEvent* event) override;

private:
    struct FittedAxes {
        QRectF share;
        QMargins label_room;
    };
    bool set_fitted_margins();

    QSize size_;
    int layout_margin_;
    std::vector<FittedAxes> fitted_;
};

// A line that, where it holds more points than the axes have pixel columns,
// fills each column's vertical extent at the pen's width instead of stroking
// every short segment: the same picture, without the stroker's cost.
class DenseLineGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;

protected:
    void draw(QCPPainter* painter) override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    // Draws the columns straight from the data where it can; false where the
    // line is drawn as any graph is.
    bool draw_columns(QCPPainter* painter) const;
};

// A new empty line on `axes`.
QCPGraph* add_line(QCPAxisRect* axes, const QPen& pen);

// The line's points, (x[i], y[i]) for x in ascending order.
void set_line_data(QCPGraph* line, const std::vector<double>& x, const std::vector<double>& y);
void set_line_data(QCPGraph* line, const std::vector<double>& x, const std::vector<int16_t>& y);

// Removes every marker drawn on `axes`.
void clear_markers(QCPAxisRect* axes);

void set_x_range(QCPAxisRect* axes, double low, double high);
void set_y_range(QCPAxisRect* axes, double low, double high);

// A vertical line across the full height of `axes` at x.
QCPItemStraightLine* add_vertical_marker(QCPAxisRect* axes, double x, const QColor& color, Qt::PenStyle style);

// A second, smaller view of a figure. It shows the figure as the figure's own
// canvas last drew it.
class FigureMirror : public QWidget {
public:
    FigureMirror(Figure* figure, QSize size, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void take_snapshot();

    Figure* figure_;
    QSize size_;
    QPixmap snapshot_;
};

}  // namespace orvelune
