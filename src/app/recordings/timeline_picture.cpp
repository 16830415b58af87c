/*
 * Draws a recording's timeline as an image: a spectrogram with time across and frequency upwards,
 * overlaid with band ranges, steady tones, detections and held notes. Positions come from one
 * TimelineLayout, which holds the plot rectangle and the frequency at its top; y_of() turns hertz
 * into a height, and time is scaled to the plot's width. The layers go on from back to front, so
 * the order of the drawing steps decides what covers what. The painter's font, pen and brush carry
 * over from step to step, which is why some steps set them again. The finished image can be
 * encoded as PNG and saved.
 */
#include "app/recordings/timeline_picture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/widgets/band_colours.h"
#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/report/recording_report.h"
#include "core/signal/bins.h"
#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/atomic_file.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

constexpr int BAND_STRIP_PX = 14;
constexpr int LABEL_PX = 13;
constexpr int LEADER_PX = 22;  // from the plot to a band's name
constexpr int SCALE_WIDTH_PX = 200;
constexpr double SCALE_STEP_DB = 20.0;

QFont label_font(const QFont& base) {
    QFont font = base;
    font.setPixelSize(LABEL_PX);
    return font;
}

// Room for the longest band name beside the plot.
int label_margin() {
    // Measured with the font of the names, since timeline_layout() takes this margin off the
    // plot's width: a widest name of 100 pixels gives 22 + 100 + 12 = 134.
    const QFontMetrics metrics(band_label_font());
    int widest = 0;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(band.label)));
    }
    return LEADER_PX + widest + 12;
}

}  // namespace

// Dark blue through purple and orange to pale yellow: quiet to loud.
QRgb level_colour(double fraction) {
    static const QColor stops[] = {QColor(0, 0, 4),      QColor(40, 11, 84),   QColor(101, 21, 110),
                                   QColor(159, 42, 99),  QColor(212, 72, 66),  QColor(245, 125, 21),
                                   QColor(250, 193, 39), QColor(252, 255, 164)};
    constexpr int last = int(std::size(stops)) - 1;
    // Eight stops make seven steps. A fraction of 0.5 gives at = 3.5, so i = 3 and t = 0.5,
    // halfway between (159, 42, 99) and (212, 72, 66), which rounds to (186, 57, 83).
    const double at = std::clamp(fraction, 0.0, 1.0) * last;
    // At a fraction of 1 this stays at the last pair with t = 1, so stops[i + 1] never runs past
    // the end.
    const int i = std::min(int(at), last - 1);
    const double t = at - i;
    const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return qRgb(mix(stops[i].red(), stops[i + 1].red()), mix(stops[i].green(), stops[i + 1].green()),
                mix(stops[i].blue(), stops[i + 1].blue()));
}

QFont band_label_font() {
    return label_font(QFont());
}

QRgb level_db_colour(double level_db) {
    return level_colour((level_db - QUIETEST_SHOWN_DB) / SHOWN_RANGE_DB);
}

namespace {

// One pixel for each column and bin; drawImage() stretches the result to the plot later. Image
// rows count downwards, so the bins are flipped: of 100 bins, bin 0 lands on row 99 and bin 99 on
// row 0.
QImage spectrogram_pixels(const Spectrogram& spectrogram) {
    QImage pixels(int(std::max<size_t>(spectrogram.columns(), 1)), int(spectrogram.bins()), QImage::Format_RGB32);
    pixels.fill(level_colour(0));
    for (size_t c = 0; c < spectrogram.columns(); ++c) {
        for (size_t b = 0; b < spectrogram.bins(); ++b) {
            pixels.setPixel(int(c), int(spectrogram.bins() - 1 - b), level_db_colour(spectrogram.level_db(c, b)));
        }
    }
    return pixels;
}

// The colour scale at the right of the title row, in dB of full scale.
void draw_level_scale(QPainter& painter, const QRect& plot) {
    const QRectF bar(plot.right() - SCALE_WIDTH_PX, 6, SCALE_WIDTH_PX, 9);
    for (int x = 0; x < SCALE_WIDTH_PX; ++x) {
        painter.fillRect(QRectF(bar.left() + x, bar.top(), 1, bar.height()),
                         QColor(level_colour((x + 0.5) / SCALE_WIDTH_PX)));
    }
    painter.setPen(QColor(200, 200, 200));
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    // The small addition keeps the last label when repeated adding leaves db a hair above the end
    // of the range.
    for (double db = QUIETEST_SHOWN_DB; db <= QUIETEST_SHOWN_DB + SHOWN_RANGE_DB + 1e-9; db += SCALE_STEP_DB) {
        const double x = bar.left() + (db - QUIETEST_SHOWN_DB) / SHOWN_RANGE_DB * bar.width();
        painter.drawText(QRectF(x - 20, bar.bottom() + 1, 40, 12), Qt::AlignHCenter | Qt::AlignTop,
                         QString::number(int(db)));
    }
    painter.drawText(QRectF(bar.left() - 70, bar.top() - 2, 64, 14), Qt::AlignRight | Qt::AlignVCenter, "dB FS");
}

}  // namespace

// Gives one label for each band that is at least partly in view, with its row and the height of
// its name, sorted top down. Bands with an empty range are left out and sorting moves the rest, so
// each label carries its index into the band table.
std::vector<BandLabel> band_labels(const TimelineLayout& layout, double line_height) {
    std::vector<BandLabel> labels;
    for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
        const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[row];
        if (!(band.start < band.end)) continue;
        const BandWindow window = band_window(band);
        if (window.low() >= layout.top_hz) continue;
        // A window that reaches over the top from below can have its centre above it; the name
        // then joins at the plot's upper edge.
        const double y = layout.y_of(std::min(window.centre, layout.top_hz));
        labels.push_back({int(row), y, y, double(layout.plot.right() + 1 + LEADER_PX)});
    }
    // Top down, each name at its row or just below the one above; then
    // bottom up, never past the bottom or into the one below.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const BandLabel& a, const BandLabel& b) { return a.row_y < b.row_y; });
    const double highest = layout.plot.top() + line_height / 2;
    const double lowest = layout.plot.bottom() + line_height / 2;
    // With a line height of 16 and rows at 100, 105 and 110, this pass puts the names at 100, 116
    // and 132. If lowest is 120, the next pass moves them to 88, 104 and 120.
    for (size_t i = 0; i < labels.size(); ++i) {
        labels[i].text_y = std::max(labels[i].row_y, i == 0 ? highest : labels[i - 1].text_y + line_height);
    }
    for (size_t i = labels.size(); i-- > 0;) {
        labels[i].text_y =
            std::min(labels[i].text_y, i + 1 == labels.size() ? lowest : labels[i + 1].text_y - line_height);
    }
    return labels;
}

// An image of 1000 by 500 with a label margin of 134 leaves a plot of 782 by 420 at (84, 36). The
// top frequency is that of bin number `bins`, one past the last, so the last bin has room for its
// full height.
TimelineLayout timeline_layout(QSize size, size_t bins) {
    return {QRect(70 + BAND_STRIP_PX, 36, size.width() - 70 - BAND_STRIP_PX - label_margin(), size.height() - 36 - 44),
            bin_hz(double(bins), BIN_WIDTH_HZ)};
}

// QRect::bottom() is the last row inside, so 1 is added to reach the lower edge, where 0 Hz lies.
// With a plot on rows 36 to 455 and top_hz at 1000, 250 Hz gives 456 - 105 = 351. Frequencies
// above top_hz land above the plot, so callers must skip, limit or clip them.
double TimelineLayout::y_of(double hz) const {
    return plot.bottom() + 1 - hz / top_hz * plot.height();
}

// Draws what surrounds the picture and the thin lines over it, for times from start_s to end_s. It
// must follow the spectrogram, which would cover the centre lines and the border, and it leaves
// its own font, pen and antialiasing on the painter.
void draw_timeline_frame(QPainter& painter, const TimelineLayout& layout, const std::string& title, double start_s,
                         double end_s) {
    const QRect& plot = layout.plot;
    const QFont font = label_font(painter.font());
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QColor(230, 230, 230));
    painter.drawText(
        QRect(plot.left(), 6, plot.width() - SCALE_WIDTH_PX - 80, 24), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(QString::fromStdString(title), Qt::ElideMiddle, plot.width() - SCALE_WIDTH_PX - 80));

    // The band ranges: their matching windows in the band's colour, and their
    // whole names beside the picture, joined to their rows by a line.
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        if (!(band.start < band.end)) continue;
        const BandWindow window = band_window(band);
        const double low = window.low();
        const double high = std::min(window.high(), layout.top_hz);
        if (low >= layout.top_hz) continue;
        const QColor colour = band_colour_on_black(band.color);
        const double y_low = layout.y_of(low);
        const double y_high = layout.y_of(high);
        // Heights grow downwards, so the higher frequency is the rectangle's top. At least 2
        // pixels keep a narrow band visible.
        painter.fillRect(QRectF(plot.left() - BAND_STRIP_PX, y_high, BAND_STRIP_PX - 3, std::max(2.0, y_low - y_high)),
                         colour);
        QColor line = colour;
        line.setAlphaF(0.35);
        painter.setPen(QPen(line, 1, Qt::DotLine));
        painter.drawLine(QPointF(plot.left(), layout.y_of(window.centre)),
                         QPointF(plot.right(), layout.y_of(window.centre)));
    }
    for (const BandLabel& label : band_labels(layout, metrics.height())) {
        const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(label.band)];
        const double x = plot.right() + 1;
        painter.setPen(QPen(band_colour_on_black(band.color), 1));
        // A level stub leaves the row, then a slanted piece leads to the name wherever
        // band_labels() moved it.
        painter.drawLine(QPointF(x, label.row_y), QPointF(x + LEADER_PX / 2.0, label.row_y));
        painter.drawLine(QPointF(x + LEADER_PX / 2.0, label.row_y), QPointF(x + LEADER_PX - 4, label.text_y));
        painter.drawText(QPointF(label.text_x, label.text_y + metrics.ascent() / 2.0 - 1),
                         QString::fromStdString(band.label));
    }
    draw_level_scale(painter, plot);
    // draw_level_scale() leaves its 10-pixel font on the painter.
    painter.setFont(font);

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
    painter.translate(14, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-60, -10, 120, 20), Qt::AlignCenter, "Hz");
    painter.restore();

    const double seconds = end_s - start_s;
    const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    // Takes the smallest step that fits the span at most ten times: 95 s gives 10 s (9.5 steps),
    // 250 s gives 30 s. Spans over 20 hours keep the two-hour step.
    double step = steps[std::size(steps) - 1];
    for (const double s : steps) {
        if (seconds / s <= 10) {
            step = s;
            break;
        }
    }
    // Ticks lie on whole multiples of the step: a view from 12 s with a 5 s step starts at 15 s.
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

namespace {

// The held notes' pitch track as lines, broken where the track pauses or
// leaps to another note.
void draw_note_track(QPainter& painter, const TimelineLayout& layout, const std::vector<PitchPoint>& track,
                     double seconds) {
    const QRect& plot = layout.plot;
    const auto point_at = [&](const PitchPoint& p) {
        return QPointF(plot.left() + p.time_s / seconds * plot.width(), layout.y_of(p.freq_hz));
    };
    QPainterPath path;
    for (size_t i = 0; i < track.size(); ++i) {
        // A gap of up to three hops still counts as the same line, while a jump of 100 cents, a
        // semitone, starts a new one: 440 to 445 Hz is about 20 cents and joins, 440 to 470 Hz is
        // about 114 and breaks.
        const bool joined = i > 0 && track[i].time_s - track[i - 1].time_s <= 3 * PITCH_HOP_S &&
                            std::abs(cents_between(track[i].freq_hz, track[i - 1].freq_hz)) < 100.0;
        if (joined) {
            path.lineTo(point_at(track[i]));
        } else {
            path.moveTo(point_at(track[i]));
        }
    }
    // The detection dots leave a brush set, which would fill the open path.
    painter.setBrush(Qt::NoBrush);
    // The wider dark stroke goes first and leaves an edge of 1 pixel on either side of the
    // coloured one, so the track shows on bright parts too.
    painter.setPen(QPen(QColor(0, 0, 0, 170), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(QColor(NOTE_TRACK_COLOUR), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

// A text in a dark box at the start of a line at height `y`, unless it
// would cover one already written.
void label_line(QPainter& painter, const QRect& plot, double x, double y, const QString& text, QColor colour,
                std::vector<QRectF>& written) {
    const QFontMetrics metrics(painter.font());
    const QRectF box =
        QRectF(x, y - metrics.height() - 3, metrics.horizontalAdvance(text) + 6, metrics.height()).intersected(plot);
    // The first text written keeps its place; tones are labelled before notes, so a note gives
    // way.
    for (const QRectF& other : written) {
        if (other.intersects(box)) return;
    }
    written.push_back(box);
    painter.fillRect(box, QColor(0, 0, 0, 190));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

QImage draw_timeline(const Spectrogram& spectrogram, double seconds_per_frame, const std::string& title,
                     const TimelineSounds& sounds, QSize size) {
    const std::vector<SteadyTone>& tones = sounds.tones;
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(24, 24, 24));
    QPainter painter(&image);
    const TimelineLayout layout = timeline_layout(size, spectrogram.bins());
    const QRect& plot = layout.plot;
    const double seconds = double(spectrogram.frames()) * seconds_per_frame;
    const double column_seconds = double(spectrogram.frames_per_column()) * seconds_per_frame;

    if (spectrogram.columns() > 0 && seconds > 0) {
        // The columns can stand for more time than the recording has when the last is only partly
        // filled: 4 columns of 300 frames stand for 1200 frames where 1000 were read. The picture
        // is then drawn 1.2 times as wide as the plot and the clip cuts off the rest, so the time
        // scale stays true.
        const double covered = double(spectrogram.columns()) * column_seconds;
        painter.save();
        painter.setClipRect(plot);
        painter.drawImage(QRectF(plot.left(), plot.top(), covered / seconds * plot.width(), plot.height()),
                          spectrogram_pixels(spectrogram));
        painter.restore();
    }
    draw_timeline_frame(painter, layout, title, 0.0, seconds);

    // Steady tones as lines from their first frame to their last, under
    // the detections.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setClipRect(plot);
    for (const SteadyTone& tone : tones) {
        if (!(seconds > 0) || tone.freq_hz > layout.top_hz) continue;
        const double y = layout.y_of(tone.freq_hz);
        const double x0 = plot.left() + double(tone.first_frame) * seconds_per_frame / seconds * plot.width();
        // One past the last frame, so a tone of a single frame still has a frame's width.
        const double x1 = plot.left() + double(tone.last_frame + 1) * seconds_per_frame / seconds * plot.width();
        painter.setPen(QPen(QColor(0, 0, 0, 170), 4, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x0, y), QPointF(x1, y));
        painter.setPen(QPen(QColor(235, 245, 255), 2, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(x0, y), QPointF(x1, y));
    }
    painter.restore();

    // Detections, over the picture.
    for (size_t c = 0; c < spectrogram.columns(); ++c) {
        const double x = plot.left() + (double(c) + 0.5) * column_seconds / seconds * plot.width();
        for (const SpectrogramMark& mark : spectrogram.marks(c)) {
            const QColor colour = band_colour_on_black(CHAKRA_FREQUENCY_BANDS[mark.band].color);
            painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(x, layout.y_of(bin_hz(double(mark.bin), BIN_WIDTH_HZ))), 3.0, 3.0);
        }
    }

    // The held notes' track over the dots: they are mostly its own.
    if (seconds > 0) {
        painter.save();
        painter.setClipRect(plot);
        draw_note_track(painter, layout, sounds.note_track, seconds);
        painter.restore();
    }

    // Each steady tone's frequency and each held note's name at the start
    // of its line, over the dots.
    std::vector<QRectF> written;
    for (const SteadyTone& tone : tones) {
        if (!(seconds > 0) || tone.freq_hz > layout.top_hz) continue;
        const double x = plot.left() + double(tone.first_frame) * seconds_per_frame / seconds * plot.width() + 4;
        label_line(painter, plot, x, layout.y_of(tone.freq_hz),
                   QString::fromStdString(format_fixed(tone.freq_hz, 2) + " Hz"), QColor(235, 245, 255), written);
    }
    for (const HeldNote& note : sounds.notes) {
        if (!(seconds > 0) || note.freq_hz > layout.top_hz) continue;
        const double x = plot.left() + note.start_s / seconds * plot.width() + 4;
        // Placed by the note's vibrato as well as its frequency, so the name keeps clear of the
        // track's swing.
        const double y = layout.y_of(freq_at_cents(note.freq_hz, note.vibrato_cents));
        label_line(painter, plot, x, y,
                   QString::fromStdString(nearest_note(note.freq_hz, STANDARD_A4_HZ).name + " \xC2\xB7 " +
                                          format_fixed(note.freq_hz, 2) + " Hz"),
                   QColor(NOTE_TRACK_COLOUR), written);
    }
    return image;
}

QImage draw_recording_timeline(const RecordingAnalysis& analysis) {
    if (!analysis.spectrogram) throw std::runtime_error("the analysis kept no spectrogram");
    const std::string title = QFileInfo(QString::fromStdString(analysis.file)).fileName().toStdString() + " \xC2\xB7 " +
                              clock_text(analysis.info.duration_s) + " \xC2\xB7 " +
                              std::to_string(analysis.detections.size()) + " detections";
    return draw_timeline(*analysis.spectrogram, FRAME_SECONDS, title,
                         {analysis.tones, analysis.notes, analysis.note_track});
}

std::string png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("the picture could not be drawn as PNG");
    return bytes.toStdString();
}

// The picture is encoded in full before the file is written, so a failed encoding throws and
// leaves an existing file as it was.
void save_png_atomically(const QImage& image, const std::string& path) {
    write_file_atomically(path, png_bytes(image));
}

}  // namespace orvelune
