/*
 * Checks shrink_image in two ways: an evenly coloured image must keep its colour exactly at each
 * target size, and a plot-like figure must come out close to Qt's own smooth scaling. Averages
 * could hide a lost line, so the second test also follows two thin lines of the figure pixel by
 * pixel through the result.
 */
#include "app/widgets/image_shrink.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

namespace orvelune {
namespace {

// The largest difference in one channel, alpha left out: (10, 20, 30) against (12, 15, 30) gives
// 5.
int channel_difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST(ImageShrink, ReachesEveryTargetSizeAndKeepsAnEvenColourExactly) {
    // Besides uneven ratios there are an exact half, an unchanged size, two enlargements and a
    // source one pixel high.
    const QSize cases[][2] = {
        {{580, 226}, {277, 108}}, {{1200, 450}, {277, 108}}, {{7, 5}, {3, 2}}, {{640, 480}, {320, 240}},
        {{100, 40}, {100, 40}},   {{50, 20}, {120, 48}},     {{1, 1}, {4, 3}}, {{333, 1}, {10, 1}},
    };
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(QString("%1x%2 -> %3x%4")
                         .arg(from.width())
                         .arg(from.height())
                         .arg(to.width())
                         .arg(to.height())
                         .toStdString());
        for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage source(from, format);
            source.fill(QColor(26, 200, 77));
            const QImage shrunk = shrink_image(source, to);
            ASSERT_EQ(shrunk.size(), to);
            for (int y = 0; y < to.height(); ++y) {
                // No tolerance is given, so the weights of the source pixels must add up to
                // exactly one; a rounding loss of a single level fails.
                for (int x = 0; x < to.width(); ++x) ASSERT_EQ(shrunk.pixel(x, y), source.pixel(0, 0)) << x << "," << y;
            }
        }
    }
    EXPECT_TRUE(shrink_image(QImage(), QSize(5, 5)).isNull());
    // A default QSize is invalid, -1 by -1, and must give a null image, as a null source does.
    EXPECT_TRUE(shrink_image(QImage(10, 10, QImage::Format_RGB32), QSize()).isNull());
}

// A figure of thin lines on a dark ground, as plots are drawn.
QImage thin_lines(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(16, 16, 16));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 200, 255), 1));
    for (int x = 0; x + 1 < size.width(); ++x) {
        // A sine wave round the middle row: at a height of 226 it swings about 75 rows either way
        // and repeats roughly every 57 columns.
        const auto y_of = [&](int at) { return size.height() / 2.0 + size.height() / 3.0 * std::sin(at / 9.0); };
        painter.drawLine(QPointF(x, y_of(x)), QPointF(x + 1, y_of(x + 1)));
    }
    painter.setPen(QPen(QColor(255, 255, 0), 1, Qt::DashLine));
    painter.drawLine(size.width() / 3, 0, size.width() / 3, size.height());
    painter.setPen(QPen(QColor(184, 184, 184), 1));
    painter.drawLine(0, size.height() - 3, size.width(), size.height() - 3);
    return image;
}

TEST(ImageShrink, LooksLikeQtsSmoothScalingAndKeepsOnePixelLinesInSight) {
    // The widths shrink by about 2.1 and 5.4 times, so a one-pixel line is thinned much more in
    // the second case.
    for (const QSize& from : {QSize(580, 226), QSize(1500, 560)}) {
        const QSize to(277, 108);
        const QImage source = thin_lines(from);
        const QImage ours = shrink_image(source, to);
        const QImage qts = source.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        double total = 0;
        int worst = 0;
        for (int y = 0; y < to.height(); ++y) {
            for (int x = 0; x < to.width(); ++x) {
                const int difference = channel_difference(ours.pixel(x, y), qts.pixel(x, y));
                total += difference;
                worst = std::max(worst, difference);
            }
        }
        EXPECT_LT(total / (to.width() * to.height()), 4.0) << from.width();
        EXPECT_LT(worst, 128) << from.width();

        // The grey line near the bottom and the marker still show along
        // their whole length, if fainter.
        for (int x = 0; x < to.width(); ++x) {
            int brightest = 0;
            // The grey line lands near row 106 or 107 of 108, inside the four rows searched; the
            // bare ground would give 16.
            for (int y = to.height() - 4; y < to.height(); ++y) brightest = std::max(brightest, qRed(ours.pixel(x, y)));
            ASSERT_GT(brightest, 40) << "column " << x;
        }
        // Scales the centre of the marker's column: for a width of 580 that is 193.5 * 277 / 580,
        // about 92.4, so column 92. The search takes in one column on either side.
        const int marker_x = int(std::lround((from.width() / 3 + 0.5) * to.width() / from.width()));
        for (int y = 0; y < to.height(); ++y) {
            int brightest = 0;
            for (int x = marker_x - 1; x <= marker_x + 1; ++x)
                brightest = std::max(brightest, qGreen(ours.pixel(x, y)));
            ASSERT_GT(brightest, 30) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace orvelune
