/*
 * Shows the held pitch as large text, as a needle against the nearest band and as a track over
 * time. show_now() copies what it needs from the live tones and fits the frequency range to it;
 * painting and the pointer's readout then work from those copies alone. y_of() and freq_at_y() are
 * inverses over the same rectangle and range, so what the pointer reads matches what is drawn.
 */
#include "app/windows/tuner_window.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/widgets/band_colours.h"
#include "app/windows/window_chrome.h"
#include "core/detection/alert_system.h"
#include "core/tones/band_summary.h"
#include "core/tones/pitch.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

constexpr int MARGIN = 16;
constexpr int HEADLINE_HEIGHT = 170;
constexpr int NEEDLE_HEIGHT = 64;
// Half the needle scale's width; the tick loop in paintEvent() writes the same 50 out, so the two
// change together.
constexpr double NEEDLE_CENTS = 50.0;
// The track shows at least this span around what it holds, at most this.
constexpr double LEAST_SPAN_CENTS = 700.0;
constexpr double MOST_SPAN_CENTS = 2400.0;
const QColor BACKGROUND(24, 24, 24);
const QColor TEXT(235, 235, 235);
const QColor DIM(150, 150, 150);
const QColor AT_FREQUENCY(80, 200, 120);
const QColor OFF_FREQUENCY(240, 160, 60);

}  // namespace

// Qt::Window makes this a window of its own although it has a parent, which still owns it.
TunerWindow::TunerWindow(QWidget* root) : QWidget(root, Qt::Window) {
    setObjectName("tuner");
    setWindowTitle("Tuner");
    setAccessibleName("Tuner");
    // Without tracking, Qt sends mouse moves just while a button is down, and the readout would
    // not follow the pointer.
    setMouseTracking(true);
    // Tells Qt not to clear the background first, so paintEvent() has to cover the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(760, 560);
    close_with_keyboard(this);
    // Sets the range before the first paint, since y_of() divides by its width in cents.
    show_now(LiveTones(), STANDARD_A4_HZ, "");
}

// Runs in full while the window is hidden too, so the accessible description and the range are
// current when it opens; just the repaint is skipped.
void TunerWindow::show_now(const LiveTones& tones, double a4_hz, const std::string& concert_pitch) {
    a4_hz_ = a4_hz;
    reading_ = tuner_reading(tones);
    track_ = tones.recent_track();
    now_s_ = tones.heard_s();
    past_ = tones.past();
    concert_pitch_ = concert_pitch;
    // Must follow the copies above: it reads both the reading and the track.
    choose_range();
    std::string text;
    if (reading_) {
        text = format_fixed(reading_->freq_hz, 2) + " Hz, " + tuner_source(*reading_) + "\n" +
               tuner_note_text(*reading_, a4_hz) + "\n" + tuner_band_text(*reading_);
        if (reading_->note) text += "\n" + vibrato_text(*reading_->note);
    } else {
        text = "Nothing held now";
    }
    if (!concert_pitch_.empty()) text += "\nConcert pitch: " + concert_pitch_;
    if (!past_.empty()) text += "\n(" + past_ + ")";
    // Frames often give the same text; assistive technology is notified just when it differs.
    if (text != text_) {
        text_ = text;
        setAccessibleDescription(QString::fromStdString(text_));
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    }
    if (isVisible()) update();
}

// Around what is held now, or the voiced points of the track, a semitone to
// spare either side.
void TunerWindow::choose_range() {
    // Zero stands for "nothing taken yet", which is why unvoiced points, whose frequency is not
    // above zero, are kept out.
    double low = 0, high = 0;
    const auto take = [&](double freq) {
        low = low > 0 ? std::min(low, freq) : freq;
        high = std::max(high, freq);
    };
    if (reading_) take(reading_->freq_hz);
    for (const PitchPoint& point : track_) {
        if (point.freq_hz > 0) take(point.freq_hz);
    }
    // With nothing to fit, two octaves are shown: the 2400 cents between 220 and 880 grow to 2600
    // with the spare room and are clamped back to 2400, so the range stays 220 to 880 Hz.
    if (low <= 0) {
        low = 220.0;
        high = 880.0;
    }
    // The geometric mean lies halfway in cents, so the same span goes above and below it. A lone
    // 440 Hz has a spread of 0, plus 200, raised to 700: 350 cents each way, about 359 to 539 Hz.
    // Where the spread exceeds the most allowed, the outermost points fall outside the range and
    // paintEvent() leaves them out.
    const double middle = std::sqrt(low * high);
    const double span = std::clamp(cents_between(high, low) + 200.0, LEAST_SPAN_CENTS, MOST_SPAN_CENTS);
    low_hz_ = freq_at_cents(middle, -span / 2);
    high_hz_ = freq_at_cents(middle, span / 2);
}

QRect TunerWindow::track_rect() const {
    const int top = HEADLINE_HEIGHT + NEEDLE_HEIGHT + MARGIN;
    // Leaves 60 pixels at the left for note names, 150 at the right for band labels and 20 below
    // for the time captions. A window of 760 by 560 gives a plot of 518 by 274.
    return QRect(MARGIN + 60, top, width() - 2 * MARGIN - 60 - 150, height() - top - MARGIN - 20);
}

int TunerWindow::y_of(double freq_hz) const {
    const QRect plot = track_rect();
    // The share is linear in cents, so semitones are evenly spaced. In a range of 220 to 880 Hz,
    // 440 has a share of 0.5; in a plot 274 high with its bottom at 523 that is y = 386.
    const double share = cents_between(freq_hz, low_hz_) / cents_between(high_hz_, low_hz_);
    return plot.bottom() - int(std::lround(share * plot.height()));
}

double TunerWindow::freq_at_y(int y) const {
    const QRect plot = track_rect();
    const double share = double(plot.bottom() - y) / plot.height();
    return freq_at_cents(low_hz_, share * cents_between(high_hz_, low_hz_));
}

std::string TunerWindow::readout_at(QPoint position) const {
    const QRect plot = track_rect();
    if (!plot.contains(position)) return {};
    // The right edge is now and the left edge is TRACK_SECONDS ago, the same scale the track is
    // painted with.
    const double seconds_ago = LiveTones::TRACK_SECONDS * double(plot.right() - position.x()) / plot.width();
    return pitch_track_readout(seconds_ago, freq_at_y(position.y()), a4_hz_);
}

void TunerWindow::mouseMoveEvent(QMouseEvent* event) {
    show_pointer_readout(this, event, readout_at(event->position().toPoint()));
}

void TunerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    painter.setRenderHint(QPainter::Antialiasing);

    // The reading in large type, what it is beneath.
    QFont big = font();
    big.setPixelSize(44);
    big.setBold(true);
    QFont small = font();
    small.setPixelSize(15);
    painter.setPen(TEXT);
    painter.setFont(big);
    const QRect headline(MARGIN, MARGIN, width() - 2 * MARGIN, 56);
    painter.drawText(headline, Qt::AlignLeft | Qt::AlignVCenter,
                     reading_ ? QString::fromStdString(format_fixed(reading_->freq_hz, 2) + " Hz")
                              : QString::fromUtf8("\xE2\x80\x93"));
    painter.setFont(small);
    // Built from the same helpers as the accessible text in show_now(), so a change to one usually
    // belongs in the other.
    QStringList lines;
    if (reading_) {
        lines << QString::fromStdString(std::string(tuner_source(*reading_)) + " \xC2\xB7 " +
                                        tuner_note_text(*reading_, a4_hz_));
        lines << QString::fromStdString(tuner_band_text(*reading_));
        lines << QString::fromStdString(reading_->note ? vibrato_text(*reading_->note) : "steady: no vibrato");
    } else {
        lines << "Nothing held now";
    }
    if (!concert_pitch_.empty()) lines << QString::fromStdString("Concert pitch: " + concert_pitch_);
    if (!past_.empty()) lines << QString::fromStdString("(" + past_ + ")");
    painter.setPen(DIM);
    painter.drawText(QRect(MARGIN, MARGIN + 58, width() - 2 * MARGIN, HEADLINE_HEIGHT - 58),
                     Qt::AlignLeft | Qt::AlignTop, lines.join('\n'));

    // The needle: cents from the nearest band's named frequency.
    const QRect scale(MARGIN + 60, HEADLINE_HEIGHT + 10, width() - 2 * MARGIN - 60 - 150, NEEDLE_HEIGHT - 28);
    // The needle scale has the track's left edge and width, so the two line up.
    painter.setPen(DIM);
    painter.drawLine(scale.left(), scale.center().y(), scale.right(), scale.center().y());
    for (int cents = -50; cents <= 50; cents += 10) {
        // Maps -50 to the left end, 0 to the middle and 50 to the right end: with the scale at 76
        // and 518 wide, 20 cents lands at x = 439.
        const int x = scale.left() + int(std::lround((cents + NEEDLE_CENTS) / (2 * NEEDLE_CENTS) * scale.width()));
        const int tick = cents == 0 ? 14 : 6;
        painter.drawLine(x, scale.center().y() - tick, x, scale.center().y() + tick);
        painter.drawText(QRect(x - 20, scale.bottom() + 2, 40, 16), Qt::AlignCenter, QString::number(cents));
    }
    painter.drawText(QRect(MARGIN, scale.top(), 56, scale.height()), Qt::AlignRight | Qt::AlignVCenter, "\xC2\xA2");
    // Without a reading, or with one that has no band, the scale stays bare.
    if (reading_ && reading_->band) {
        // Clamped for the position alone, so a tone 80 cents sharp rests at the +50 end; the
        // colour is judged from the true 80.
        const double cents = std::clamp(reading_->band->cents, -NEEDLE_CENTS, NEEDLE_CENTS);
        const int x = scale.left() + int(std::lround((cents + NEEDLE_CENTS) / (2 * NEEDLE_CENTS) * scale.width()));
        const QColor colour =
            tone_verdict(reading_->band->cents) == BandVerdict::at_frequency ? AT_FREQUENCY : OFF_FREQUENCY;
        painter.setPen(QPen(colour, 4));
        painter.drawLine(x, scale.top() - 4, x, scale.bottom() - 4);
        painter.drawText(QRect(scale.right() + 10, scale.top(), 140, scale.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromStdString(format_fewest_decimals(reading_->band->named_hz) + " Hz"));
    }

    // The track: note lines, the bands' frequencies, the points heard.
    const QRect plot = track_rect();
    painter.fillRect(plot, QColor(12, 12, 12));
    QFont tiny = font();
    tiny.setPixelSize(12);
    painter.setFont(tiny);
    // Rounded inwards so that each line falls inside the plot. For about 359 to 539 Hz with A4 at
    // 440, the ends are -3.5 and 3.5 semitones, giving the seven notes from -3 to 3.
    const int first_note = int(std::ceil(cents_between(low_hz_, a4_hz_) / 100.0));
    const int last_note = int(std::floor(cents_between(high_hz_, a4_hz_) / 100.0));
    for (int note = first_note; note <= last_note; ++note) {
        const int y = y_of(note_freq(note, a4_hz_));
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(DIM);
        painter.drawText(QRect(MARGIN, y - 8, 56, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::fromStdString(note_name(note)));
    }
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        const double named = band_named_hz(band);
        // y_of() doesn't clamp, so a band beyond the range would be drawn over the headline or
        // below the plot.
        if (named < low_hz_ || named > high_hz_) continue;
        const int y = y_of(named);
        QColor colour = band_colour_on_black(band.color);
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(colour);
        // The label may run to half a margin from the window's edge, and longer text is elided to
        // that width.
        const QRect label(plot.right() + 6, y - 8, width() - plot.right() - 6 - MARGIN / 2, 16);
        painter.drawText(
            label, Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(QString::fromStdString(band.label), Qt::ElideRight, label.width()));
    }
    // The track as a line through consecutive points that hold a pitch.
    painter.setPen(QPen(TEXT, 1.5));
    QPolygonF line;
    // Draws the run gathered so far and empties it. A single point gets a dot, because a polyline
    // needs two points to show.
    const auto draw_line = [&] {
        if (line.size() > 1) painter.drawPolyline(line);
        if (line.size() == 1) painter.drawPoint(line.front());
        line.clear();
    };
    for (const PitchPoint& point : track_) {
        // Measured from the time show_now() stored, so a repaint between updates doesn't shift the
        // track.
        const double ago = now_s_ - point.time_s;
        // A point without pitch, out of range or too old ends the run, so the line never bridges a
        // silence or an excursion beyond the plot.
        if (point.freq_hz <= 0 || point.freq_hz < low_hz_ || point.freq_hz > high_hz_ ||
            ago > LiveTones::TRACK_SECONDS) {
            draw_line();
            continue;
        }
        line << QPointF(plot.right() - ago / LiveTones::TRACK_SECONDS * plot.width(), y_of(point.freq_hz));
    }
    // The last run has no breaking point after it and would otherwise not be drawn.
    draw_line();
    painter.setPen(DIM);
    // Without this a brush would fill the frame's rectangle over the track.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);
    // The 30 is fixed text while the scale comes from TRACK_SECONDS; change them together.
    painter.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), 16), Qt::AlignLeft | Qt::AlignTop, "30 s ago");
    painter.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), 16), Qt::AlignRight | Qt::AlignTop, "now");
}

}  // namespace orvelune
