/*
 * Draws each frame's spectrum through a chain of optional steps: dB levels, then a running
 * average, then peak hold, each reading what the step before it left. The menu's checked actions
 * are the state that says which steps run. Toggling one empties the averaged and held buffers, and
 * draw() seeds them again from the next frame. shown_level_db() and note_text() answer from the
 * buffers and the A4 that the last draw() stored, so they follow the picture and not the newest
 * sound.
 */
#include "app/windows/spectrum_views.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <cmath>

#include "app/widgets/event_guard.h"
#include "app/widgets/figure.h"
#include "core/detection/band_picture.h"
#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

// The spectrum's own look.
const QColor LINE_COLOR("cyan");
constexpr double LINE_WIDTH = 1.5;
const QColor HOLD_COLOR(255, 200, 80, 170);
// Each frame's share of the average: about the last five frames count.
constexpr double AVERAGE_WEIGHT = 0.3;
// Both the bottom of the dB axis and the level given to bins the Hann magnitudes don't reach.
constexpr double DB_FLOOR = -120.0;
constexpr double DB_HEADROOM = 6.0;
constexpr double LOG_AXIS_LOW_HZ = 20.0;
// More note ticks than this in sight, and only the Cs are marked.
constexpr int MOST_NOTE_TICKS = 16;

}  // namespace

// The menu is the QObject parent and deletes this object with itself; the axes are borrowed and
// must outlive it.
SpectrumViews::SpectrumViews(QMenu* view_menu, QCPAxisRect* axes) : QObject(view_menu), axes_(axes) {
    QMenu* menu = view_menu->addMenu("&Spectrum");
    menu->setObjectName("spectrum_views_menu");
    decibels_ = add_view(menu, "Magnitude in &dB", "view_decibels");
    log_axis_ = add_view(menu, "&Log frequency axis", "view_log_axis");
    notes_ = add_view(menu, "&Note names", "view_note_names");
    hold_ = add_view(menu, "&Peak hold", "view_peak_hold");
    average_ = add_view(menu, "&Averaging", "view_averaging");
    QAction* reset = menu->addAction("&Reset peak hold");
    reset->setObjectName("reset_peak_hold");
    // An empty buffer differs in size from the next frame, which makes draw() start the hold
    // afresh. The old line stays in sight until then.
    connect(reset, &QAction::triggered, this, guarded([this] { held_.clear(); }));
}

QAction* SpectrumViews::add_view(QMenu* menu, const char* text, const char* name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    action->setCheckable(true);
    // What is held or averaged was drawn another way.
    connect(action, &QAction::toggled, this, guarded([this] { forget_frames(); }));
    return action;
}

// Levels in dB and plain magnitudes can't share a buffer: a held magnitude of 400 would outlast
// every later level near -60 dB.
void SpectrumViews::forget_frames() {
    held_.clear();
    averaged_.clear();
}

QCPGraph* SpectrumViews::kept_line(QPointer<QCPGraph>& kept, const QColor& colour, double width) {
    // The QPointer turns null when the plot deletes the graph, so a removed line is added again
    // here instead of being used after deletion.
    if (!kept) kept = add_line(axes_, QPen(colour, width));
    return kept;
}

void SpectrumViews::draw(const std::vector<double>& freqs, const std::vector<double>& adjusted,
                         const std::vector<double>& hann, size_t n, double a4_hz) {
    a4_hz_ = a4_hz;
    // With every view off the spectrum is drawn as detection reads it, with
    // no copy of it made.
    const std::vector<double>* values = &adjusted;
    if (decibels_->isChecked()) {
        levels_db_.resize(adjusted.size());
        for (size_t k = 0; k < levels_db_.size(); ++k) {
            levels_db_[k] = k < hann.size() ? hann_level_db(hann[k], n) : DB_FLOOR;
        }
        values = &levels_db_;
    }
    if (average_->isChecked()) {
        // The first frame is taken whole, so the average doesn't climb from zero. After that a bin
        // at 10 that now reads 20 goes to 13, then 15.1. In dB the levels themselves are averaged,
        // not the magnitudes.
        if (averaged_.size() != values->size()) averaged_ = *values;
        for (size_t k = 0; k < averaged_.size(); ++k) {
            averaged_[k] += AVERAGE_WEIGHT * ((*values)[k] - averaged_[k]);
        }
        values = &averaged_;
    }
    const std::vector<double>& shown = *values;
    if (!line_) {
        // The first frame takes the place of the empty line the window starts with.
        for (QCPGraph* line : axes_->graphs()) axes_->parentPlot()->removeGraph(line);
    }
    // Added before the hold line, so the hold is drawn over it.
    set_line_data(kept_line(line_, LINE_COLOR, LINE_WIDTH), freqs, shown);
    double top = shown.empty() ? 0.0 : *std::max_element(shown.begin(), shown.end());
    if (hold_->isChecked()) {
        // With averaging on, the peaks held are those of the averaged line, not of single frames.
        if (held_.size() != shown.size()) held_ = shown;
        for (size_t k = 0; k < shown.size(); ++k) held_[k] = std::max(held_[k], shown[k]);
        set_line_data(kept_line(held_line_, HOLD_COLOR, 1.0), freqs, held_);
        top = std::max(top, *std::max_element(held_.begin(), held_.end()));
    } else if (held_line_) {
        axes_->parentPlot()->removeGraph(held_line_);
    }
    if (decibels_->isChecked()) {
        // The inner max keeps the range upright when all levels lie under the floor: a top of -140
        // gives -120 to -114.
        set_y_range(axes_, DB_FLOOR, std::max(top, DB_FLOOR) + DB_HEADROOM);
    } else {
        set_y_range(axes_, 0, top + SPECTRUM_HEADROOM);
    }

    QCPAxis* x = axes_->axis(QCPAxis::atBottom);
    if (log_axis_->isChecked()) {
        if (x->scaleType() != QCPAxis::stLogarithmic) x->setScaleType(QCPAxis::stLogarithmic);
        // A log axis can't reach zero, so a lower end of 0 is raised to 20 Hz. This runs on each
        // frame, so a drag below 20 Hz is undone by the next one.
        if (x->range().lower < LOG_AXIS_LOW_HZ) x->setRangeLower(LOG_AXIS_LOW_HZ);
    } else if (x->scaleType() != QCPAxis::stLinear) {
        x->setScaleType(QCPAxis::stLinear);
    }
    if (notes_->isChecked()) {
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        const QCPRange range = x->range();
        // Rounding inwards keeps the ticks within the range, and the 1 Hz minimum keeps the
        // logarithm defined. With A4 at 440, 200 to 900 Hz gives semitones -13 to 12; those 26
        // exceed the limit, so C4 and C5 alone are marked.
        const int low = int(std::ceil(cents_between(std::max(range.lower, 1.0), a4_hz) / 100.0));
        const int high = int(std::floor(cents_between(std::max(range.upper, 1.0), a4_hz) / 100.0));
        const bool sparse = high - low + 1 > MOST_NOTE_TICKS;
        for (int semitones = low; semitones <= high; ++semitones) {
            const std::string name = note_name(semitones);
            if (sparse && (name[0] != 'C' || name[1] == '#')) continue;
            ticker->addTick(note_freq(semitones, a4_hz), QString::fromStdString(name));
        }
        x->setTicker(ticker);
    } else if (log_axis_->isChecked()) {
        if (!x->ticker().dynamicCast<QCPAxisTickerLog>()) x->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    } else if (x->ticker().dynamicCast<QCPAxisTickerText>() || x->ticker().dynamicCast<QCPAxisTickerLog>()) {
        // Reached just when a note or log ticker is left over from a view now off; another kind of
        // ticker on the axis is left as it is.
        auto plain = QSharedPointer<QCPAxisTicker>::create();
        plain->setTickCount(4);
        x->setTicker(plain);
    }
}

std::optional<double> SpectrumViews::shown_level_db(size_t bin) const {
    if (!decibels_->isChecked()) return std::nullopt;
    // The same buffer the line was drawn from. After a toggle the average is empty, so the answer
    // is nullopt until the next frame.
    const std::vector<double>& shown = average_->isChecked() ? averaged_ : levels_db_;
    if (bin >= shown.size()) return std::nullopt;
    return shown[bin];
}

bool SpectrumViews::names_notes() const {
    return notes_->isChecked();
}

std::string SpectrumViews::note_text(double freq) const {
    // Written as a negation so that NaN is turned away along with zero and negative frequencies.
    if (!notes_->isChecked() || !(freq > 0)) return {};
    const NearestNote note = nearest_note(freq, a4_hz_);
    return "Note " + note.name + " " + cents_text(note.cents) + " (A4 = " + format_fixed(a4_hz_, 1) + " Hz)";
}

}  // namespace orvelune
