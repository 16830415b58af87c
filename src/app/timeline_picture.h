#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <string>

#include "recording_analysis.h"
#include "spectrogram.h"

namespace orvelune {

// Dark blue through purple and orange to pale yellow, for levels from the
// quietest shown (0) to the loudest (1).
QRgb level_colour(double fraction);

// Where a timeline of `bins` bins draws its spectrogram in a picture of `size`.
struct TimelineLayout {
    QRect plot;
    double top_hz;
    double y_of(double hz) const;
};
TimelineLayout timeline_layout(QSize size, size_t bins);

// All of a timeline but the spectrogram and the detections: the title, the
// band ranges in their colours at the left edge with their names at the
// right, the frequency axis and the time axis from start_s to end_s.
void draw_timeline_frame(QPainter& painter, const TimelineLayout& layout, const std::string& title, double start_s,
                         double end_s);

// A spectrogram from 0 to SPECTROGRAM_TOP_HZ over time: the band ranges
// marked in their colours at the left edge, the detections as marks in their
// band's colour, time along the bottom. Needs a QGuiApplication for its text.
QImage draw_timeline(const Spectrogram& spectrogram, double seconds_per_frame, const std::string& title,
                     QSize size = QSize(1400, 640));

// The timeline of a whole recording, titled with its name and length.
QImage draw_recording_timeline(const RecordingAnalysis& analysis);

// The picture as the bytes of a PNG file. Throws std::runtime_error.
std::string png_bytes(const QImage& image);

// Writes the picture as PNG, whole or not at all. Throws std::runtime_error.
void save_png_atomically(const QImage& image, const std::string& path);

}  // namespace orvelune
