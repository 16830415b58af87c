#include "app/windows/band_history_window.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/recordings/timeline_picture.h"
#include "app/widgets/band_colours.h"
#include "core/detection/config.h"
#include "core/tones/band_summary.h"

namespace orvelune {

BandHistoryWindow::BandHistoryWindow(QWidget* root, size_t span_frames)
    : QWidget(root, Qt::Window), history_(band_picture_bins(), span_frames), transform_(FRAME_SIZE) {
    setObjectName("band_history");
    setWindowTitle("Band history");
    resize(1200, 560);
}

void BandHistoryWindow::add_frame(const std::vector<int16_t>& samples, const std::vector<DetectedPeak>& peaks) {
    if (samples.size() != transform_.size()) return;
    transform_.transform(samples.data());
    transform_.hann_magnitudes(history_.bins(), hann_);
    levels_.resize(history_.bins());
    for (size_t bin = 0; bin < levels_.size(); ++bin) levels_[bin] = hann_level_db(hann_[bin], samples.size());
    marks_.clear();
    for (const DetectedPeak& peak : peaks) {
        const long bin = std::lround(peak.freq / BIN_WIDTH_HZ);
        for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
            if (CHAKRA_FREQUENCY_BANDS[row].label == peak.label && bin < long(history_.bins())) {
                marks_.push_back({uint16_t(bin), uint8_t(row)});
            }
        }
    }
    history_.add_frame(levels_, marks_);
    if (!pixels_.isNull()) draw_column(history_.columns() - 1);
    if (isVisible()) update();
}

// The pixel column of a ring slot, its level at each pixel's frequency, and
// its detections burnt in.
void BandHistoryWindow::draw_column(size_t column) {
    const size_t slot = history_.slot(column);
    const int x = int(slot * size_t(pixels_.width()) / history_.span());
    const int height = pixels_.height();
    const double hz_per_pixel = BANDS_TOP_HZ / height;
    for (int y = 0; y < height; ++y) {
        const size_t bin =
            std::min(history_.bins() - 1, size_t(std::lround((height - 1 - y + 0.5) * hz_per_pixel / BIN_WIDTH_HZ)));
        pixels_.setPixel(x, y, level_db_colour(history_.level_db(column, bin)));
    }
    for (const SpectrogramMark& mark : history_.marks(column)) {
        const QRgb colour = band_colour_on_black(CHAKRA_FREQUENCY_BANDS[mark.band].color).rgb();
        const int centre = height - 1 - int(mark.bin * BIN_WIDTH_HZ / hz_per_pixel);
        for (int y = centre - 1; y <= centre + 1; ++y) {
            if (y >= 0 && y < height) pixels_.setPixel(x, y, colour);
        }
    }
}

void BandHistoryWindow::redraw_pixels() {
    pixels_ = QImage(std::max(1, plot_.width()), std::max(1, plot_.height()), QImage::Format_RGB32);
    pixels_.fill(level_colour(0));
    for (size_t column = 0; column < history_.columns(); ++column) draw_column(column);
}

void BandHistoryWindow::resizeEvent(QResizeEvent*) {
    frame_ = QPixmap();
    const TimelineLayout layout = timeline_layout(size(), history_.bins());
    plot_ = layout.plot.adjusted(1, 1, -1, -1);
    redraw_pixels();

    // The time axis counts back from now, so the frame holds still while
    // the picture scrolls under it.
    const double span_s = double(history_.span()) * FRAME_SECONDS;
    frame_ = QPixmap(size() * devicePixelRatioF());
    frame_.setDevicePixelRatio(devicePixelRatioF());
    frame_.fill(QColor(24, 24, 24));
    QPainter painter(&frame_);
    const int minutes = int(std::lround(span_s / 60));
    draw_timeline_frame(painter, layout,
                        "Band history \u00B7 the last " + std::to_string(minutes) + " minutes, now at the right",
                        -span_s, 0.0);
}

void BandHistoryWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, frame_);
    // Oldest at the left: the ring from its oldest slot's column to its end,
    // then from its start; while it fills, the columns so far end at the
    // right edge.
    const size_t columns = history_.columns();
    if (columns == 0) return;
    const int width = pixels_.width();
    const size_t span = history_.span();
    const int first_x = int(history_.slot(0) * size_t(width) / span);
    const int shown = int(columns * size_t(width) / span);
    const int tail = std::min(shown, width - first_x);
    const int left = plot_.left() + width - shown;
    painter.drawImage(QPoint(left, plot_.top()), pixels_, QRect(first_x, 0, tail, pixels_.height()));
    if (shown > tail) {
        painter.drawImage(QPoint(left + tail, plot_.top()), pixels_, QRect(0, 0, shown - tail, pixels_.height()));
    }
}

}  // namespace orvelune
