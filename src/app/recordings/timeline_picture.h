#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <string>
#include <vector>

#include "core/recording/recording_analysis.h"
#include "core/recording/spectrogram.h"
#include "core/tones/held_notes.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// Every picture shows levels on one scale, in dB of full scale: silence is
// dark and a loud tone bright in every recording alike.
inline constexpr double QUIETEST_SHOWN_DB = -110.0;
inline constexpr double SHOWN_RANGE_DB = 100.0;

// Dark blue through purple and orange to pale yellow, for levels from the
// quietest shown (0) to the loudest (1).
QRgb level_colour(double fraction);
// The colour of a level in dB of full scale.
QRgb level_db_colour(double level_db);

// Where a timeline of `bins` bins draws its spectrogram in a picture of `size`.
struct TimelineLayout {
    QRect plot;
    double top_hz;
    double y_of(double hz) const;
};
TimelineLayout timeline_layout(QSize size, size_t bins);

// Where a band's name goes beside the plot: its row's height, and the
// baseline's middle and start of its text, moved apart from the others by at
// least a line. One per row whose window shows, top down.
struct BandLabel {
    int band;  // row of CHAKRA_FREQUENCY_BANDS
    double row_y;
    double text_y;
    double text_x;
};
std::vector<BandLabel> band_labels(const TimelineLayout& layout, double line_height);
// The font of the band names.
QFont band_label_font();

// All of a timeline but the spectrogram and the detections: the title, the
// colour scale in dB, the band ranges in their colours at the left edge with
// their whole names at the right, the frequency axis and the time axis from
// start_s to end_s.
void draw_timeline_frame(QPainter& painter, const TimelineLayout& layout, const std::string& title, double start_s,
                         double end_s);

// The colour of the held notes' pitch track and names.
inline constexpr QRgb NOTE_TRACK_COLOUR = 0xff6ee1ff;

// The sounds a timeline draws over its spectrogram.
struct TimelineSounds {
    std::vector<SteadyTone> tones;
    std::vector<HeldNote> notes;
    std::vector<PitchPoint> note_track;  // in time order
};

// A spectrogram from 0 to BANDS_TOP_HZ over time: the band ranges
// marked in their colours at the left edge, the detections as dots in their
// band's colour, the steady tones as lines, the held notes as their pitch
// track with each one's name, time along the bottom. Needs a
// QGuiApplication for its text.
QImage draw_timeline(const Spectrogram& spectrogram, double seconds_per_frame, const std::string& title,
                     const TimelineSounds& sounds = {}, QSize size = QSize(1400, 640));

// The timeline of a whole recording, titled with its name and length.
QImage draw_recording_timeline(const RecordingAnalysis& analysis);

// The picture as the bytes of a PNG file. Throws std::runtime_error.
std::string png_bytes(const QImage& image);

// Writes the picture as PNG, whole or not at all. Throws std::runtime_error.
void save_png_atomically(const QImage& image, const std::string& path);

}  // namespace orvelune
