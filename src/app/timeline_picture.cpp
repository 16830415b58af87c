/*
 * Paints a spectrogram with its axes, band markings and detection dots into an image, and encodes
 * images as PNG in memory or in a file. draw_timeline computes one layout from the image size and
 * the bin count, then paints the spectrogram, the frame and the dots in that order, so later steps
 * cover earlier ones. The layout ties them together: the spectrogram fills its plot rectangle,
 * while bands, frequency ticks and dots find their height through y_of.
 */
#include "timeline_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "atomic_file.h"
#include "config.h"
#include "number_format.h"
#include "recording_report.h"

namespace orvelune {

namespace {

constexpr double SHOWN_RANGE_DB = 90.0;
// The band bars are drawn 3 pixels narrower than this, which leaves a gap between them and the
// plot.
constexpr int BAND_STRIP_PX = 14;

}  // namespace

// Dark blue through purple and orange to pale yellow: quiet to loud.
QRgb level_colour(double fraction) {
    static const QColor stops[] = {QColor(0, 0, 4),      QColor(40, 11, 84),   QColor(101, 21, 110),
                                   QColor(159, 42, 99),  QColor(212, 72, 66),  QColor(245, 125, 21),
                                   QColor(250, 193, 39), QColor(252, 255, 164)};
    constexpr int last = int(std::size(stops)) - 1;
    const double at = std::clamp(fraction, 0.0, 1.0) * last;
    // Capped so that stops[i + 1] exists even for fraction 1, where at = 7 gives i = 6 and t = 1,
    // exactly the last stop. Fraction 0.5 gives at = 3.5, halfway between stops 3 and 4: (186, 57,
    // 83).
    const int i = std::min(int(at), last - 1);
    const double t = at - i;
    const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgb(mix(stops[i].red(), stops[i + 1].red()), mix(stops[i].green(), stops[i + 1].green()),
                mix(stops[i].blue(), stops[i + 1].blue()));
}

namespace {

// Makes one pixel per column and bin; the caller stretches the result to the plot.
QImage spectrogram_pixels(const Spectrogram& spectrogram) {
    double loudest = -1e9;
    for (size_t c = 0; c < spectrogram.columns(); ++c) {
        // Bin 0, at 0 Hz, is left out so that a constant offset in the signal can't set the scale.
        // It is still drawn below.
        for (size_t b = 1; b < spectrogram.bins(); ++b) loudest = std::max(loudest, spectrogram.level_db(c, b));
    }
    // The scale hangs on the loudest level found: with a peak of -20 dB, -110 dB and below are
    // darkest and -65 dB lies in the middle.
    const double floor = loudest - SHOWN_RANGE_DB;
    // At least one pixel wide, since an image of width 0 would be a null image.
    QImage pixels(int(std::max<size_t>(spectrogram.columns(), 1)), int(spectrogram.bins()), QImage::Format_RGB32);
    pixels.fill(level_colour(0));
    for (size_t c = 0; c < spectrogram.columns(); ++c) {
        for (size_t b = 0; b < spectrogram.bins(); ++b) {
            const double fraction = (spectrogram.level_db(c, b) - floor) / SHOWN_RANGE_DB;
            // Image rows count from the top, so the bins are flipped to put the lowest frequency
            // at the bottom.
            pixels.setPixel(int(c), int(spectrogram.bins() - 1 - b), level_colour(fraction));
        }
    }
    return pixels;
}

}  // namespace

// The margins hold the frequency axis and band strip on the left, the names on the right, the
// title above and the time axis below. A 1400 x 640 picture leaves a plot of 1126 x 560. top_hz is
// the bin count times the bin width, so the stretched pixel rows and y_of share one scale.
TimelineLayout timeline_layout(QSize size, size_t bins) {
    return {QRect(70 + BAND_STRIP_PX, 36, size.width() - 70 - BAND_STRIP_PX - 190, size.height() - 36 - 44),
            double(bins) * double(SAMPLE_RATE) / FRAME_SIZE};
}

double TimelineLayout::y_of(double hz) const {
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with top 36 and height
    // 560, 0 Hz lies at 596 and top_hz at 36.
    return plot.bottom() + 1 - hz / top_hz * plot.height();
}

// Leaves its own font, pen and antialiasing set on the painter, so a caller that draws afterwards
// must choose its own.
void draw_timeline_frame(QPainter& painter, const TimelineLayout& layout, const std::string& title, double start_s,
                         double end_s) {
    const QRect& plot = layout.plot;
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QColor(230, 230, 230));
    painter.drawText(QRect(plot.left(), 6, plot.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(title));

    // The band ranges: their matching windows, in the band's colour, and
    // their names beside the picture where they do not run into each other.
    struct Label {
        double y;
        QColor colour;
        QString text;
    };
    std::vector<Label> labels;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        // Bands with an empty or reversed range get neither bar nor name.
        if (!(band.start < band.end)) continue;
        const double centre = (band.start + band.end) / 2;
        // The window reaches 2% to either side of the centre, whatever the band's width: a centre
        // of 200 Hz gives 196 to 204 Hz.
        const double low = centre * 0.98;
        const double high = std::min(centre * 1.02, layout.top_hz);
        if (low >= layout.top_hz) continue;
        const QColor colour(QString::fromStdString(band.color));
        const double y_low = layout.y_of(low);
        const double y_high = layout.y_of(high);
        // y grows downwards, so the high frequency is the bar's top. Low bands have narrow windows
        // in hertz, and the 2 pixel minimum keeps them visible.
        painter.fillRect(QRectF(plot.left() - BAND_STRIP_PX, y_high, BAND_STRIP_PX - 3, std::max(2.0, y_low - y_high)),
                         colour);
        QColor line = colour;
        line.setAlphaF(0.35);
        painter.setPen(QPen(line, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), layout.y_of(centre)), QPointF(plot.right(), layout.y_of(centre)));
        labels.push_back(
            {layout.y_of(centre), colour, metrics.elidedText(QString::fromStdString(band.label), Qt::ElideRight, 180)});
    }
    // From the bottom of the picture up, so that where names collide the lower band keeps its
    // name.
    std::stable_sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) { return a.y > b.y; });
    // Starts one line below the plot, so the first name has nothing to collide with.
    double free_above = plot.bottom() + metrics.height();
    for (const Label& label : labels) {
        if (label.y > free_above - metrics.height()) continue;
        painter.setPen(label.colour);
        // The point given is the text's baseline, so moving it down by about half the ascent
        // centres the name on its row.
        painter.drawText(QPointF(plot.right() + 8, label.y + metrics.ascent() / 2.0 - 1), label.text);
        free_above = label.y;
    }

    // Axes.
    painter.setPen(QColor(200, 200, 200));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    for (int hz = 0; hz <= int(layout.top_hz); hz += 100) {
        const double y = layout.y_of(hz);
        painter.drawLine(QPointF(plot.left() - BAND_STRIP_PX - 4, y), QPointF(plot.left() - BAND_STRIP_PX, y));
        painter.drawText(QRectF(0, y - 10, plot.left() - BAND_STRIP_PX - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(hz));
    }
    painter.save();
    // The origin moves first, so the rotation turns the text about its own centre. The saved state
    // keeps the time axis unrotated.
    painter.translate(14, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-60, -10, 120, 20), Qt::AlignCenter, "Hz");
    painter.restore();

    const double seconds = end_s - start_s;
    const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    // Takes the smallest step that gives at most ten intervals: 95 s skips 5 (19 intervals) and
    // takes 10 (9.5). Beyond 20 hours the largest step stays, with more ticks.
    double step = steps[std::size(steps) - 1];
    for (const double s : steps) {
        if (seconds / s <= 10) {
            step = s;
            break;
        }
    }
    // Ticks lie on multiples of the step, not at start_s: from 7 s in steps of 5 the first is at
    // 10 s. The small tolerance keeps a last tick that rounding puts just past end_s.
    for (double s = std::ceil(start_s / step) * step; s <= end_s + 1e-9; s += step) {
        const double x = plot.left() + (seconds > 0 ? (s - start_s) / seconds : 0.0) * plot.width();
        painter.drawLine(QPointF(x, plot.bottom() + 1), QPointF(x, plot.bottom() + 5));
        const std::string clock = clock_text(s);
        painter.drawText(QRectF(x - 50, plot.bottom() + 6, 100, 18), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromStdString(clock.substr(0, clock.size() - 3)));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 24, plot.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                     "time (m:ss)");
}

QImage draw_timeline(const Spectrogram& spectrogram, double seconds_per_frame, const std::string& title, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(24, 24, 24));
    QPainter painter(&image);
    const TimelineLayout layout = timeline_layout(size, spectrogram.bins());
    const QRect& plot = layout.plot;
    const double bin_width = double(SAMPLE_RATE) / FRAME_SIZE;
    const double seconds = double(spectrogram.frames()) * seconds_per_frame;
    const double column_seconds = double(spectrogram.frames_per_column()) * seconds_per_frame;

    if (spectrogram.columns() > 0 && seconds > 0) {
        const double covered = double(spectrogram.columns()) * column_seconds;
        painter.save();
        // The columns may together cover more time than the frames do. The image is then wider
        // than the plot, and clipping cuts the surplus while the time scale stays right.
        painter.setClipRect(plot);
        painter.drawImage(QRectF(plot.left(), plot.top(), covered / seconds * plot.width(), plot.height()),
                          spectrogram_pixels(spectrogram));
        painter.restore();
    }
    draw_timeline_frame(painter, layout, title, 0.0, seconds);

    // Detections, over the picture.
    painter.setRenderHint(QPainter::Antialiasing);
    for (size_t c = 0; c < spectrogram.columns(); ++c) {
        // Half a column is added so the dot sits in the middle of its column's span.
        const double x = plot.left() + (double(c) + 0.5) * column_seconds / seconds * plot.width();
        for (const SpectrogramMark& mark : spectrogram.marks(c)) {
            const QColor colour(QString::fromStdString(CHAKRA_FREQUENCY_BANDS[mark.band].color));
            // The dark outline sets the dot apart from bright parts of the spectrogram.
            painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(x, layout.y_of(mark.bin * bin_width)), 3.0, 3.0);
        }
    }
    return image;
}

QImage draw_recording_timeline(const RecordingAnalysis& analysis) {
    // The spectrogram is optional in an analysis, and without one there is nothing to draw.
    if (!analysis.spectrogram) throw std::runtime_error("the analysis kept no spectrogram");
    const std::string title = QFileInfo(QString::fromStdString(analysis.file)).fileName().toStdString() + " \xC2\xB7 " +
                              clock_text(analysis.info.duration_s) + " \xC2\xB7 " +
                              std::to_string(analysis.detections.size()) + " detections";
    return draw_timeline(*analysis.spectrogram, double(FRAME_SIZE) / SAMPLE_RATE, title);
}

std::string png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("the picture could not be drawn as PNG");
    return bytes.toStdString();
}

void save_png_atomically(const QImage& image, const std::string& path) {
    // The PNG is encoded completely before the write begins, so a failed encoding throws without
    // touching the file.
    write_file_atomically(path, png_bytes(image));
}

}  // namespace orvelune
