/*
 * Checks the timeline picture by reading its pixels. Synthetic sounds are written to disk and
 * analyzed with a spectrogram, the result is drawn, and timeline_layout, given the same image size
 * and bin count, tells where a frequency or a time should lie. The tests therefore hold just as
 * long as the drawing code and timeline_layout place things alike. Label placement is checked from
 * the layout and font metrics alone, without drawing.
 */
#include "app/recordings/timeline_picture.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "core/detection/config.h"
#include "core/recording/recording_analysis.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "support/voices.h"

namespace orvelune {
namespace {

RecordingAnalysis analyzed(const testing::Sound& sound) {
    testing::ScratchDir dir;
    const std::string path = (dir.path() / "sound.wav").string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    AnalysisOptions options;
    // The tests dereference the spectrogram for drawing and for its bin count, so it has to be
    // asked for here.
    options.spectrogram = true;
    return analyze_recording(path, options);
}

// The plain mean of the three channels, from 0 to 255: a pixel of (30, 60, 90) gives 60.
double brightness(QRgb pixel) {
    return (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3.0;
}

// The picture's level at `hz`, halfway through the recording.
double level_at(const QImage& image, const TimelineLayout& layout, double hz) {
    // y_of gives a fractional position, so it is rounded to the nearest pixel row.
    return brightness(image.pixel(layout.plot.center().x(), int(std::lround(layout.y_of(hz)))));
}

TEST(TimelinePicture, LevelsShareOneScaleSoSilenceIsDarkAndAQuietToneDimmerThanALoudOne) {
    const double seconds = 3.0;
    const RecordingAnalysis silence = analyzed(testing::Sound{44100, 1, std::vector<double>(44100 * 3, 0.0)});
    const RecordingAnalysis quiet = analyzed(testing::tones({{600, 30}}, seconds));
    const RecordingAnalysis loud = analyzed(testing::tones({{600, 16000}}, seconds));
    // Without the tones' lines, which would cover the levels.
    const auto picture = [](const RecordingAnalysis& analysis) {
        return draw_timeline(*analysis.spectrogram, FRAME_SECONDS, analysis.file);
    };
    const QImage dark = picture(silence);
    const QImage dim = picture(quiet);
    const QImage bright = picture(loud);
    // One layout serves all three pictures, which come from recordings of equal length drawn by
    // the same call.
    const TimelineLayout layout = timeline_layout(dark.size(), silence.spectrogram->bins());

    std::vector<double> levels;
    // A grid of samples is enough here, and the margin of 2 pixels keeps the plot's edges out of
    // it.
    for (int y = layout.plot.top() + 2; y < layout.plot.bottom() - 2; y += 7) {
        for (int x = layout.plot.left() + 2; x < layout.plot.right() - 2; x += 11) {
            levels.push_back(brightness(dark.pixel(x, y)));
        }
    }
    // Puts the 90th percentile in its sorted place: of 1000 samples, the one at index 900. Up to a
    // tenth of the samples may thus be bright, such as lines or text over the levels, without
    // affecting the result.
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() * 9 / 10), levels.end());
    const double darkest = levels[levels.size() * 9 / 10];
    EXPECT_LT(darkest, 20) << "silence is drawn dark, not scaled up to its own loudest point";
    EXPECT_GT(level_at(dim, layout, 600), darkest + 40);
    // With the check above, the loud tone must be more than 80 levels brighter than the silent
    // ground.
    EXPECT_GT(level_at(bright, layout, 600), level_at(dim, layout, 600) + 40);
}

TEST(TimelinePicture, EveryBandRowHasItsWholeNameApartFromTheOthers) {
    for (const QSize size : {QSize(1400, 640), QSize(1200, 560), QSize(900, 420)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        // The extra bin is there because bins count from 0: a top at 100 bin widths needs bins 0
        // to 100, which is 101 of them.
        const TimelineLayout layout = timeline_layout(size, size_t(BANDS_TOP_HZ / BIN_WIDTH_HZ) + 1);
        const QFontMetrics metrics(band_label_font());
        const std::vector<BandLabel> labels = band_labels(layout, metrics.height());
        size_t rows = 0;
        // A band whose start is not below its end has no window, and so no row to name.
        for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) rows += band.start < band.end ? 1 : 0;
        EXPECT_EQ(labels.size(), rows) << "every row with a window is below the top of the picture";
        for (size_t i = 0; i < labels.size(); ++i) {
            const std::string& name = CHAKRA_FREQUENCY_BANDS[size_t(labels[i].band)].label;
            SCOPED_TRACE(name);
            EXPECT_LE(labels[i].text_x + metrics.horizontalAdvance(QString::fromStdString(name)), size.width());
            // text_y is the baseline, so the text reaches down by the descent and up by the
            // ascent.
            EXPECT_LE(labels[i].text_y + metrics.descent(), size.height());
            EXPECT_GE(labels[i].text_y - metrics.ascent(), 0.0);
            if (i > 0) {
                // No absolute value is taken, so labels must also come in order from top to
                // bottom. The 1e-9 absorbs rounding where two of them just touch.
                EXPECT_GE(labels[i].text_y - labels[i - 1].text_y, metrics.height() - 1e-9);
            }
        }
    }
}

TEST(TimelinePicture, SteadyTonesAreLinesAndDetectionsDotsInTheirBandColour) {
    testing::Sound sound = testing::tones({{528, 3000}}, 8.0);
    testing::add_noise(sound, 3, 2);
    const RecordingAnalysis analysis = analyzed(sound);
    ASSERT_EQ(analysis.tones.size(), 1u);
    const QImage image = draw_recording_timeline(analysis);
    const TimelineLayout layout = timeline_layout(image.size(), analysis.spectrogram->bins());
    // Uses the measured frequency and not 528, so a small error in the analysis does not move the
    // search off the line.
    const int y = int(std::lround(layout.y_of(analysis.tones[0].freq_hz)));
    int line = 0;
    int dots = 0;
    for (int x = layout.plot.left() + 100; x < layout.plot.right() - 2; ++x) {
        // Nine rows are searched per column, and the counts below are of pixels, not columns.
        for (int dy = -4; dy <= 4; ++dy) {
            const QColor pixel(image.pixel(x, y + dy));
            // The line is almost white and the dots have hardly any blue, so no pixel can count as
            // both.
            if (pixel.red() > 225 && pixel.green() > 235 && pixel.blue() > 245) ++line;
            if (pixel.red() > 240 && pixel.green() > 240 && pixel.blue() < 40) ++dots;  // yellow: 528 Hz
        }
    }
    // For a plot 1110 pixels wide, 1007 columns are searched and more than 500 line pixels are
    // needed, which leaves room for dots covering the line.
    EXPECT_GT(line, (layout.plot.width() - 110) / 2) << "the tone's line runs under the dots";
    EXPECT_GT(dots, 20);
}

// A voice toning 528 Hz, a pause, then 418 Hz: each note's track swings
// round its own row while it sounds, and nothing is drawn in the pause.
// (Each note's name, in the same colour, covers its first second or so.)
TEST(TimelinePicture, HeldNotesAreTheirPitchTrackWhileTheySound) {
    std::vector<double> samples;
    testing::add_voice(samples, {528.0, 40.0, 5.5}, 0, 6.0);
    // The start is given in samples, 396900 here. The first voice ends at 6 s, which leaves a
    // pause of 3 s.
    testing::add_voice(samples, {418.0, 60.0, 5.0}, size_t(9.0 * 44100), 6.0);
    testing::Sound sound{44100, 1, samples};
    testing::add_noise(sound, 20, 3);
    const RecordingAnalysis analysis = analyzed(sound);
    ASSERT_EQ(analysis.notes.size(), 2u);
    ASSERT_FALSE(analysis.note_track.empty());
    const QImage image = draw_recording_timeline(analysis);
    const TimelineLayout layout = timeline_layout(image.size(), analysis.spectrogram->bins());
    // The time axis spans the analyzed frames, so their duration is used and not the nominal 15 s.
    const double seconds = analysis.frames_duration_s(analysis.frames);
    const auto x_of = [&](double s) { return int(layout.plot.left() + s / seconds * layout.plot.width()); };

    struct Stretch {
        double from_s, to_s;
        std::optional<double> hz;
    };
    // Each stretch keeps clear of the changes at 6 and 9 s, and the two sounding ones start 2 s
    // into their note, past its name.
    for (const Stretch& stretch :
         {Stretch{2.0, 5.5, 528.0}, Stretch{6.6, 8.4, std::nullopt}, Stretch{11.0, 14.5, 418.0}}) {
        SCOPED_TRACE(stretch.from_s);
        int columns = 0;
        int with_track = 0;
        // Rows grow downwards, so the lowest point has the largest y. Both start at the opposite
        // edge of the plot, so the first track pixel sets them, and a stretch without a track
        // leaves a negative swing.
        int lowest = layout.plot.top();
        int highest = layout.plot.bottom();
        for (int x = x_of(stretch.from_s); x < x_of(stretch.to_s); ++x) {
            ++columns;
            bool found = false;
            for (int y = layout.plot.top(); y < layout.plot.bottom(); ++y) {
                if (image.pixel(x, y) != NOTE_TRACK_COLOUR) continue;
                // Ends the test at the first track pixel in the pause, which also keeps the next
                // check from dereferencing an empty hz.
                ASSERT_TRUE(stretch.hz.has_value()) << "a track in the pause, at y " << y;
                // The tolerance is the distance in rows to a pitch 5% lower, positive because y
                // grows as the frequency falls.
                EXPECT_NEAR(y, layout.y_of(*stretch.hz), layout.y_of(*stretch.hz * 0.95) - layout.y_of(*stretch.hz))
                    << "x " << x;
                found = true;
                lowest = std::max(lowest, y);
                highest = std::min(highest, y);
            }
            with_track += found ? 1 : 0;
        }
        if (!stretch.hz) continue;
        EXPECT_GT(with_track, columns * 9 / 10);
        // The vibrato shows as a swing about the note's row.
        EXPECT_GT(lowest - highest, 0.5 * (layout.y_of(*stretch.hz * 0.98) - layout.y_of(*stretch.hz * 1.02)));
    }
}

}  // namespace
}  // namespace orvelune
