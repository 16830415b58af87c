#pragma once

#include <QWidget>
#include <deque>
#include <optional>
#include <string>

#include "core/live/tuner_texts.h"
#include "core/tones/pitch.h"

namespace orvelune {

// The note held now (or the loudest steady tone) in large type, a cents
// needle against the nearest band's named frequency, the note and its
// vibrato, the concert pitch, and the last half minute of the pitch track
// with the bands' frequencies and note lines; the pointer over the track
// reads its time, frequency, note and band. Escape and Ctrl+W close it.
class TunerWindow : public QWidget {
public:
    explicit TunerWindow(QWidget* root);

    // What the live sound holds now; `a4_hz` names the notes.
    void show_now(const LiveTones& tones, double a4_hz, const std::string& concert_pitch);

    // What the pointer at `position` reads; empty off the track.
    std::string readout_at(QPoint position) const;
    // The lines of text shown above the needle, as a screen reader hears them.
    const std::string& reading_text() const { return text_; }
    QRect track_rect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double freq_at_y(int y) const;
    int y_of(double freq_hz) const;
    void choose_range();

    std::optional<TunerReading> reading_;
    std::deque<PitchPoint> track_;
    double now_s_ = 0.0;
    double a4_hz_ = STANDARD_A4_HZ;
    double low_hz_ = 220.0;
    double high_hz_ = 880.0;
    std::string past_;
    std::string concert_pitch_;
    std::string text_;
};

}  // namespace orvelune
