/*
 * Shows the held note, the steady tones and the concert pitch side by side on one line. show_now
 * makes three texts out of one LiveTones, passes each through with_past with the same past()
 * string and hands it to its Readout. A Readout keeps its text and announces and repaints it only
 * when it has changed. Cutting to the width is left to painting, since only then is the width
 * known.
 */
#include "app/windows/live_readouts.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>

#include "core/live/live_tones.h"
#include "core/report/recording_report.h"

namespace orvelune {

namespace {

constexpr int MARGIN = 6;
constexpr int LEAST_WIDTH = 160;  // pixels

}  // namespace

// One line of text, cut short at its end where it is too long. A new text
// is only drawn: the line's size never depends on it, so a readout that
// changes with every frame costs the window no new layout.
class LiveReadouts::Readout : public QWidget {
public:
    Readout(const char* name, const char* heading, QWidget* parent) : QWidget(parent), heading_(heading) {
        setObjectName(name);
        setAccessibleName(heading);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {0, fontMetrics().height() + 2}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    void set(const QString& text) {
        // Compared before the heading is added, so a call that brings the same text sends no
        // accessibility event and asks for no repaint.
        if (text == text_) return;
        text_ = text;
        // The widget is one row high, so under the heading "Held note now" a text of two lines, a
        // and b, is drawn as "Held note now: a; b". The accessible description keeps the line
        // break.
        line_ = heading_ + ": " + QString(text).replace('\n', "; ");
        setAccessibleDescription(text);
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QString shown = fontMetrics().elidedText(line_, Qt::ElideRight, width());
        // Set on each paint because a resize can cut the line or make it fit again; the empty
        // string then takes the tooltip away.
        setToolTip(shown == line_ ? QString() : line_);
        style()->drawItemText(&painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                              QPalette::WindowText);
    }

private:
    QString heading_;
    QString text_;
    QString line_;
};

LiveReadouts::LiveReadouts(QWidget* parent) : QWidget(parent) {
    setObjectName("live_readouts");
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    held_ = new Readout("held_note_now", "Held note now", this);
    tones_ = new Readout("steady_tones_now", "Steady tones now", this);
    pitch_ = new Readout("concert_pitch_now", "Concert pitch now", this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(MARGIN, 0, MARGIN, 0);
    layout->setSpacing(4 * MARGIN);
    // The stretches share out the width 3 : 3 : 2, so 800 pixels left after margins and spacing
    // give about 300, 300 and 200.
    layout->addWidget(held_, 3);
    layout->addWidget(tones_, 3);
    layout->addWidget(pitch_, 2);
    show_now(LiveTones());
}

QSize LiveReadouts::minimumSizeHint() const {
    return {LEAST_WIDTH, QWidget::minimumSizeHint().height()};
}

QSize LiveReadouts::sizeHint() const {
    return minimumSizeHint();
}

void LiveReadouts::show_now(const LiveTones& tones) {
    const std::string& past = tones.past();
    held_->set(QString::fromStdString(with_past(live_held_note_text(tones.held_note()), past)));
    tones_->set(QString::fromStdString(with_past(live_tones_text(tones.tones()), past)));
    // Handed over by pointer together with notes, so concert_pitch has to run before
    // concert_pitch_text reads either.
    NoConcertPitch why = NoConcertPitch::few_partials;
    std::vector<double> notes;
    const std::optional<ConcertPitch> pitch = tones.concert_pitch(&why, &notes);
    pitch_->set(QString::fromStdString(with_past(concert_pitch_text(pitch, why, notes), past)));
}

}  // namespace orvelune
