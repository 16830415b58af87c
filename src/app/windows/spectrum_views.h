#pragma once

#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "core/tones/pitch.h"

class QAction;
class QCPAxisRect;
class QCPGraph;
class QMenu;

namespace orvelune {

// Room above the spectrum's highest point, in its own units.
inline constexpr double SPECTRUM_HEADROOM = 100.0;

// How the spectrum may be drawn besides its own way, each view a checkable
// entry of the View menu, all off at start: magnitude in dB (the levels of
// the Hann-windowed frame, with no ceiling), a log frequency axis, note
// names on the axis and in the pointer's readout, peak hold (with Reset
// peak hold) and averaging. Detection never reads what is drawn.
class SpectrumViews : public QObject {
public:
    SpectrumViews(QMenu* view_menu, QCPAxisRect* axes);

    // Draws one frame's spectrum on the axes in place of the last: `adjusted`
    // as detection reads it over `freqs`, or what the views make of it. Its
    // lines lie beneath anything added to the axes after the first frame. `hann` holds the Hann-windowed magnitudes of
    // the n-point frame at least as far as `freqs` reaches; `a4_hz` names the notes.
    void draw(const std::vector<double>& freqs, const std::vector<double>& adjusted, const std::vector<double>& hann,
              size_t n, double a4_hz);
    bool names_notes() const;
    // The level drawn at `bin` of the last frame, where the spectrum is
    // drawn in dB (averaged, where it is averaged).
    std::optional<double> shown_level_db(size_t bin) const;
    // "Note A4 +1.2 ¢" under the pointer when note names are on, else empty.
    std::string note_text(double freq) const;

private:
    QAction* add_view(QMenu* menu, const char* text, const char* name);
    void forget_frames();
    // The line kept in `kept`, made anew if the axes lost it.
    QCPGraph* kept_line(QPointer<QCPGraph>& kept, const QColor& colour, double width);

    QCPAxisRect* axes_;
    QAction* decibels_;
    QAction* log_axis_;
    QAction* notes_;
    QAction* hold_;
    QAction* average_;
    std::vector<double> levels_db_;
    std::vector<double> held_;
    std::vector<double> averaged_;
    // Each frame overwrites the points of the same lines.
    QPointer<QCPGraph> line_;
    QPointer<QCPGraph> held_line_;
    double a4_hz_ = STANDARD_A4_HZ;
};

}  // namespace orvelune
