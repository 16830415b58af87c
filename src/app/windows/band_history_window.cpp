/*
 * Shows signal levels by frequency over a fixed span of time, with detected peaks burnt in and
 * stopped stretches striped. Each frame goes into the ring history_ and is then drawn into pixels_
 * at the position of its ring slot, so older columns never have to move. Painting cuts that image
 * at the oldest slot and joins the two pieces with the newest column at the right. Resizing
 * rebuilds the image from the history.
 */
#include "app/windows/band_history_window.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/recordings/timeline_picture.h"
#include "app/widgets/band_colours.h"
#include "app/windows/window_chrome.h"
#include "core/detection/config.h"
#include "core/signal/bins.h"
#include "core/tones/band_summary.h"
#include "core/tones/named_band.h"

namespace orvelune {

namespace {

// Stopped time: grey stripes, unlike any level.
QRgb stopped_colour(int y) {
    // Bands of four rows: 0 to 3 are dark, 4 to 7 light, and so on.
    return (y / 4) % 2 ? qRgb(70, 70, 70) : qRgb(40, 40, 40);
}

}  // namespace

double BandHistoryWindow::wall_clock_s() {
    // Seconds since the epoch, the scale on which the readout turns a column's time into a clock
    // time.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

BandHistoryWindow::BandHistoryWindow(QWidget* root, size_t span_frames)
    : QWidget(root, Qt::Window), history_(band_picture_bins(), span_frames) {
    setObjectName("band_history");
    setWindowTitle("Band history");
    setMouseTracking(true);
    resize(1200, 560);
    close_with_keyboard(this);
}

void BandHistoryWindow::listening_stopped(double at_s) {
    stopped_at_s_ = at_s;
}

void BandHistoryWindow::listening_started(double at_s) {
    // A start with no stop before it leaves no gap in the history.
    if (!stopped_at_s_) return;
    const size_t added = history_.add_stopped(*stopped_at_s_, at_s, FRAME_SECONDS);
    stopped_at_s_.reset();
    // Until the first resize there is no image to draw into; redraw_pixels() then draws everything
    // the history holds.
    if (!pixels_.isNull()) {
        for (size_t column = history_.columns() - added; column < history_.columns(); ++column) draw_column(column);
    }
    if (added > 0 && isVisible()) update();
}

void BandHistoryWindow::add_frame(const std::vector<double>& hann, size_t n, const std::vector<DetectedPeak>& peaks,
                                  double at_s) {
    // The bin width used for rows and peaks is a constant, so frames of another length are
    // dropped. A spectrum with fewer bins than the history would be read past its end.
    if (n != FRAME_SIZE || hann.size() < history_.bins()) return;
    levels_.resize(history_.bins());
    for (size_t bin = 0; bin < levels_.size(); ++bin) levels_[bin] = hann_level_db(hann[bin], n);
    marks_.clear();
    for (const DetectedPeak& peak : peaks) {
        const long bin = nearest_bin(peak.freq, BIN_WIDTH_HZ);
        const std::optional<size_t> row = band_row_of_label(peak.label);
        // Peaks whose label has no band row, or that lie above the last bin kept, leave no mark.
        if (row && bin < long(history_.bins())) marks_.push_back({uint16_t(bin), uint8_t(*row)});
    }
    history_.add_frame(levels_, marks_, at_s);
    // The history must take the frame first, since the column drawn here is its newest. A hidden
    // window keeps recording and skips just the repaint.
    if (!pixels_.isNull()) draw_column(history_.columns() - 1);
    if (isVisible()) update();
}

// The pixel column of a ring slot, its level at each pixel's frequency, and
// its detections burnt in.
void BandHistoryWindow::draw_column(size_t column) {
    const size_t slot = history_.slot(column);
    // With 400 slots over 1000 pixels, slot 3 covers x 7 to 9. With 4000 slots, slots 0 to 3 all
    // map to x 0 and the one drawn last is what shows.
    const int x = int(slot * size_t(pixels_.width()) / history_.span());
    // Fewer columns than pixels: each is as wide as its share.
    const int last_x = std::max(x, int((slot + 1) * size_t(pixels_.width()) / history_.span()) - 1);
    const int height = pixels_.height();
    const double hz_per_pixel = BANDS_TOP_HZ / height;
    const auto fill = [&](int y, QRgb colour) {
        QRgb* line = reinterpret_cast<QRgb*>(pixels_.scanLine(y));
        std::fill(line + x, line + last_x + 1, colour);
    };
    if (history_.stopped(column)) {
        for (int y = 0; y < height; ++y) fill(y, stopped_colour(y));
        return;
    }
    for (int y = 0; y < height; ++y) {
        // The top rows can round to a bin beyond the last one kept, hence the clamp.
        const size_t bin = std::min(history_.bins() - 1, size_t(nearest_bin(freq_at_row(y), BIN_WIDTH_HZ)));
        fill(y, level_db_colour(history_.level_db(column, bin)));
    }
    // Marks come after the levels, which would otherwise paint over them.
    for (const SpectrogramMark& mark : history_.marks(column)) {
        const QRgb colour = band_colour_on_black(CHAKRA_FREQUENCY_BANDS[mark.band].color).rgb();
        // The inverse of freq_at_row(): in a picture 500 rows high, half the top frequency lands
        // on row 499 - 250 = 249. The mark is three rows thick, clipped at the picture's edges.
        const int centre = height - 1 - int(bin_hz(double(mark.bin), BIN_WIDTH_HZ) / hz_per_pixel);
        for (int y = centre - 1; y <= centre + 1; ++y) {
            if (y >= 0 && y < height) fill(y, colour);
        }
    }
}

void BandHistoryWindow::redraw_pixels() {
    // At least one pixel each way keeps the image valid and the divisions by its height defined
    // when the plot has no room.
    pixels_ = QImage(std::max(1, plot_.width()), std::max(1, plot_.height()), QImage::Format_RGB32);
    pixels_.fill(level_colour(0));
    for (size_t column = 0; column < history_.columns(); ++column) draw_column(column);
}

void BandHistoryWindow::resizeEvent(QResizeEvent*) {
    frame_ = QPixmap();
    const TimelineLayout layout = timeline_layout(size(), history_.bins());
    // Set before redraw_pixels(), which takes the image size from it. The inset leaves the
    // outermost pixel on each side to the frame.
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

// Row 0 is the top of the picture; each row stands for the frequency at its
// middle.
double BandHistoryWindow::freq_at_row(int y) const {
    const int height = pixels_.height();
    // At a height of 500, row 0 stands for 499.5/500 of the top frequency and row 499 for 0.5/500.
    return (height - 1 - y + 0.5) * (BANDS_TOP_HZ / height);
}

int BandHistoryWindow::first_column_x() const {
    // While the ring fills, the picture is narrower than the plot: 1000 columns of a 4000 span on
    // 1000 pixels take 250, so they start 750 pixels in.
    return plot_.left() + plot_.width() - int(history_.columns() * size_t(pixels_.width()) / history_.span());
}

std::optional<size_t> BandHistoryWindow::column_at(int x) const {
    const int left = first_column_x();
    if (history_.columns() == 0 || x < left || x >= plot_.left() + plot_.width()) return std::nullopt;
    // The last column drawn starting at or before x.
    const size_t column = (size_t(x - left + 1) * history_.span() - 1) / size_t(std::max(1, pixels_.width()));
    // With 4000 slots over 1000 pixels, the leftmost pixel of a full picture gives (4000 - 1) /
    // 1000 = 3, the last of the four columns sharing it. The clamp keeps the result among the
    // columns recorded so far.
    return std::min(column, history_.columns() - 1);
}

std::string BandHistoryWindow::readout_at(QPoint position) const {
    // The text is empty outside the plot and over the part that has no columns yet.
    if (!plot_.contains(position)) return {};
    const std::optional<size_t> column = column_at(position.x());
    if (!column) return {};
    const double freq = freq_at_row(position.y() - plot_.top());
    const QString clock =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(history_.at_s(*column) * 1000))).toString("HH:mm:ss");
    return band_history_readout(history_, *column, freq, clock.toStdString());
}

void BandHistoryWindow::mouseMoveEvent(QMouseEvent* event) {
    show_pointer_readout(this, event, readout_at(event->position().toPoint()));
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
    // A full ring of 4000 slots on 1000 pixels whose oldest slot is 1000 has first_x 250: 750
    // pixels are copied from there, then the remaining 250 from x 0.
    const int tail = std::min(shown, width - first_x);
    const int left = first_column_x();
    painter.drawImage(QPoint(left, plot_.top()), pixels_, QRect(first_x, 0, tail, pixels_.height()));
    if (shown > tail) {
        painter.drawImage(QPoint(left + tail, plot_.top()), pixels_, QRect(0, 0, shown - tail, pixels_.height()));
    }

    // Each stretch of stopped time wide enough for it says so.
    painter.setPen(QColor(200, 200, 200));
    const QFontMetrics metrics(painter.font());
    const QString stopped = LISTENING_STOPPED;
    for (size_t column = 0; column < columns;) {
        if (!history_.stopped(column)) {
            ++column;
            continue;
        }
        // Neighbouring stopped columns form one run, so a long stop is labelled once across its
        // whole width.
        const size_t run_start = column;
        while (column < columns && history_.stopped(column)) ++column;
        const int x0 = left + int(run_start * size_t(width) / span);
        const int x1 = left + int(column * size_t(width) / span);
        // The 8 extra pixels leave about 4 on either side of the centred text.
        if (x1 - x0 >= metrics.horizontalAdvance(stopped) + 8) {
            painter.drawText(QRect(x0, plot_.top(), x1 - x0, plot_.height()), Qt::AlignCenter, stopped);
        }
    }
}

}  // namespace orvelune
