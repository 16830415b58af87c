#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/fft_processor.h"
#include "core/live/band_history.h"

namespace orvelune {

// The live session's spectrogram from 0 to BANDS_TOP_HZ over the last
// `span_frames` frames (ten minutes by default), newest at the right, drawn
// like a recording's timeline: the band ranges in their colours at the edge,
// each detection a dot in its band's colour. A frame costs one column of
// pixels, from the transform the live session made of it, already at the
// size they are shown; painting copies the ring of pixel columns into place
// in two pieces. It records whether it
// is shown or not; closing it hides it. The time listening was stopped shows
// as hatched columns, so the axis keeps true time; the pointer reads the
// time, frequency, level and band beneath it.
class BandHistoryWindow : public QWidget {
public:
    static constexpr size_t TEN_MINUTES_OF_FRAMES = 1615;

    explicit BandHistoryWindow(QWidget* root, size_t span_frames = TEN_MINUTES_OF_FRAMES);

    // Times are seconds since the epoch.
    static double wall_clock_s();

    // One frame's Hann-windowed magnitudes (of an n-point transform, bins 0
    // to at least history().bins() - 1, as the live session keeps them) and
    // its detections. Frames of another length than FRAME_SIZE are passed
    // over.
    void add_frame(const std::vector<double>& hann, size_t n, const std::vector<DetectedPeak>& peaks,
                   double at_s = wall_clock_s());
    void listening_stopped(double at_s = wall_clock_s());
    void listening_started(double at_s = wall_clock_s());
    const BandHistory& history() const { return history_; }

    // What the pointer at `position` reads; empty outside the picture.
    std::string readout_at(QPoint position) const;
    // Where the spectrogram is drawn, in the window.
    QRect picture_rect() const { return plot_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void draw_column(size_t column);
    void redraw_pixels();
    double freq_at_row(int y) const;
    // The picture's left edge, where the oldest column shows.
    int first_column_x() const;
    std::optional<size_t> column_at(int x) const;

    BandHistory history_;
    QRect plot_;
    QImage pixels_;  // the ring at the plot's size: ring slot s in pixel column s * width / span
    std::optional<double> stopped_at_s_;
    QPixmap frame_;  // axes, band ranges and labels at the window's size, drawn when it changes
    std::vector<double> levels_;
    std::vector<SpectrogramMark> marks_;
};

}  // namespace orvelune
