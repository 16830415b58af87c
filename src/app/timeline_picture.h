#pragma once

#include <QImage>
#include <QSize>
#include <string>

#include "recording_analysis.h"
#include "spectrogram.h"

namespace orvelune {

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
