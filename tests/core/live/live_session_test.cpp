#include "core/live/live_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "core/detection/band_picture.h"
#include "core/detection/config.h"
#include "core/signal/frame_analysis.h"
#include "core/util/diagnostics.h"
#include "support/tones.h"

namespace orvelune {
namespace {

using testing::tone_frame;

// The frame step without a window: what it detects is what the band search
// gives on compute_fft's spectrum of the same frame, the tones it takes in
// are told, and a calibration frame's magnitudes as a baseline take away
// what they hold, tone and all.
TEST(LiveSession, DetectsAsTheBandSearchDoesAndTellsTheTonesItTookIn) {
    std::ostringstream debug_lines;
    std::ostream* const before = set_diagnostics(&debug_lines);
    LiveSession session;
    const std::vector<int16_t> frame = tone_frame({{528.0, 4000.0}, {741.0, 2000.0}, {2000.0, 300.0}});
    const double threshold = THRESHOLD_PER_STRENGTH * STARTING_FILTER_STRENGTH;
    for (int i = 0; i < LiveTones::HELD_FRAMES; ++i) {
        const LiveSession::Frame& stepped = session.step(frame, SAMPLE_RATE, std::nullopt, threshold);
        const Spectrum spectrum = compute_fft(frame);
        EXPECT_EQ(stepped.adjusted, spectrum.magnitude);
        EXPECT_EQ(stepped.peaks, detect_peaks(spectrum.freqs, spectrum.magnitude, threshold));
        ASSERT_FALSE(stepped.peaks.empty());
        EXPECT_EQ(stepped.peaks.front().label, "528 Hz \u2013 Solar Plexus Chakra (3rd)");
    }
    const std::vector<LiveTone> tones = session.tones.tones();
    ASSERT_GE(tones.size(), 2u);
    EXPECT_NEAR(tones[0].freq_hz, 528.0, 0.05);
    EXPECT_NEAR(tones[1].freq_hz, 741.0, 0.05);
    EXPECT_EQ(session.recent_sound.size(), LiveTones::HELD_FRAMES * frame.size());
    EXPECT_EQ(session.latest_samples(), frame);
    // The band pictures read the same transform, windowed.
    ASSERT_GE(session.hann_magnitudes().size(), band_picture_bins());
    const size_t tone_bin = size_t(std::lround(528.0 / BIN_WIDTH_HZ));
    EXPECT_GT(hann_level_db(session.hann_magnitudes()[tone_bin], frame.size()),
              hann_level_db(session.hann_magnitudes()[tone_bin + 40], frame.size()) + 40);

    const std::optional<std::vector<double>> baseline = session.magnitudes(frame, SAMPLE_RATE);
    const LiveSession::Frame& quiet = session.step(frame, SAMPLE_RATE, baseline, threshold);
    EXPECT_EQ(quiet.adjusted, std::vector<double>(baseline->size(), 0.0));
    EXPECT_TRUE(quiet.peaks.empty());
    set_diagnostics(before);
}

}  // namespace
}  // namespace orvelune
