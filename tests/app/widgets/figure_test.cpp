/*
 * A line with many points to each pixel column is drawn into a figure, and the picture is compared
 * with a model worked out from the raw points. painted_columns reads the drawn rows back, while
 * the test maps the same points through the axes' own coordToPixel, so both sides are in image
 * pixels. Each column must then agree to within one row at its top and bottom.
 */
#include "app/widgets/figure.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <vector>

namespace orvelune {
namespace {

// Outermost painted rows of a column, both inclusive; gaps between them are not recorded.
struct Column {
    int top;
    int bottom;
};

// The rows of each pixel column of the axes that hold the line's colour.
std::vector<std::optional<Column>> painted_columns(const QImage& image, const QRect& area, QRgb colour) {
    // Entry 0 stands for area.left(), and a column without the colour stays empty. Pixels must
    // match the colour exactly, so blended ones are passed over.
    std::vector<std::optional<Column>> columns(size_t(area.width()));
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (image.pixel(x, y) != colour) continue;
            auto& column = columns[size_t(x - area.left())];
            // Rows are scanned downwards, so the first match fixes the top and each later one
            // moves the bottom.
            if (!column) column = Column{y, y};
            column->bottom = y;
        }
    }
    return columns;
}

struct LineCase {
    const char* name;
    double scale;   // of the wave against the axes' half height
    int nan_every;  // 0: no gaps
};

// 16384 points on a figure 420 pixels wide put at least 39 in each column on average, so one
// column must stand for many points.
TEST(DenseLineGraph, EachColumnSpansEveryPointInItAndJoinsTheColumnBefore) {
    const LineCase cases[] = {
        {"within the axes", 0.8, 0},
        {"far past the axes", 30.0, 0},
        {"with gaps", 0.8, 97},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Figure figure(QSize(420, 220), 8, 1);
        figure.resize(420, 220);
        QCPAxisRect* axes = figure.axes(0);
        const QColor colour(255, 255, 255);
        QCPGraph* line = add_line(axes, QPen(colour, 1.0));
        const size_t n = 16384;
        std::vector<double> x(n);
        std::vector<double> y(n);
        for (size_t i = 0; i < n; ++i) {
            x[i] = double(i);
            const double wave =
                std::sin(double(i) * 0.013) * 0.6 + std::sin(double(i) * 1.7 + std::sin(double(i)) * 3) * 0.4;
            // With nan_every at 97, points 5, 102, 199 and so on are gaps.
            y[i] = c.nan_every && i % size_t(c.nan_every) == 5 ? std::numeric_limits<double>::quiet_NaN()
                                                               : wave * c.scale * 1000;
        }
        set_line_data(line, x, y);
        set_x_range(axes, 0, double(n));
        set_y_range(axes, -1000, 1000);
        figure.replot();
        const QImage image = figure.toPixmap(420, 220).toImage();
        const QRect area = axes->rect();
        const auto painted = painted_columns(image, area, colour.rgb());

        // What each column must show: its points' extremes and the last
        // point of the column before, clipped to the axes.
        const QCPAxis* key = axes->axis(QCPAxis::atBottom);
        const QCPAxis* value = axes->axis(QCPAxis::atLeft);
        std::vector<double> low(size_t(area.width()), std::numeric_limits<double>::infinity());
        std::vector<double> high(size_t(area.width()), -std::numeric_limits<double>::infinity());
        double entry = std::numeric_limits<double>::quiet_NaN();
        int entry_column = -1;
        for (size_t i = 0; i < n; ++i) {
            const int column = int(std::floor(key->coordToPixel(x[i]))) - area.left();
            if (std::isnan(y[i]) || column < 0 || column >= area.width()) continue;
            const double pixel = value->coordToPixel(y[i]);
            // The first point in a new column also brings in the last point of the column before;
            // otherwise the second value repeats the first and changes nothing.
            for (const double reached : {pixel, column != entry_column && !std::isnan(entry) ? entry : pixel}) {
                low[size_t(column)] = std::min(low[size_t(column)], reached);
                high[size_t(column)] = std::max(high[size_t(column)], reached);
            }
            entry = pixel;
            entry_column = column;
        }
        int checked = 0;
        for (int column = 1; column + 1 < area.width(); ++column) {
            // A column that got no point still has infinite low above minus infinite high, and is
            // skipped.
            if (!(low[size_t(column)] <= high[size_t(column)])) continue;
            const auto& seen = painted[size_t(column)];
            ++checked;
            // Turns the extremes into rows for a line one pixel wide: low 50.3 gives top 50, and
            // high 60.2 gives bottom 60.
            const int top = std::max(area.top(), int(std::lround(low[size_t(column)] - 0.5)));
            const int bottom = std::min(area.bottom(), int(std::lround(high[size_t(column)] + 0.5)) - 1);
            // Clipping has crossed the two over, which happens when the whole span lies above or
            // below the axes.
            if (bottom < top) {
                EXPECT_FALSE(seen.has_value()) << "column " << column << " runs wholly outside the axes";
                continue;
            }
            ASSERT_TRUE(seen.has_value()) << "column " << column;
            EXPECT_NEAR(seen->top, top, 1) << "column " << column;
            EXPECT_NEAR(seen->bottom, bottom, 1) << "column " << column;
        }
        // Guards against a pass in which nearly every column was skipped.
        EXPECT_GT(checked, area.width() * 9 / 10);
    }
}

}  // namespace
}  // namespace orvelune
