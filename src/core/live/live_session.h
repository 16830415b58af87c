#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/detection/fft_processor.h"
#include "core/detection/frame_detector.h"
#include "core/live/live_tones.h"
#include "core/live/recent_sound.h"

namespace orvelune {

// The live loop's work on each frame that needs no window: one transform
// read two ways (clipped magnitudes for detection, Hann-windowed ones for
// the tones and the band history), the tones and the sound the frame adds,
// and its detections. The window draws what it leaves and says what it
// found; calibration and the counters stay the window's, as its commands
// and fields.
class LiveSession {
public:
    // What one frame left, until the next.
    struct Frame {
        std::vector<double> adjusted;  // the clipped magnitudes less the baseline, as detection reads them
        std::vector<DetectedPeak> peaks;
    };

    // The frame step: take_frame() and then detect().
    const Frame& step(const std::vector<int16_t>& samples, int sample_rate,
                      const std::optional<std::vector<double>>& baseline, double threshold);
    // `samples` at `sample_rate` transformed once, their tones and sound
    // taken in.
    void take_frame(const std::vector<int16_t>& samples, int sample_rate);
    // The frame taken, detected at `threshold` with `baseline` subtracted
    // from its magnitudes.
    const Frame& detect(const std::optional<std::vector<double>>& baseline, double threshold);
    // A calibration frame's clipped magnitudes, from the same transform.
    std::vector<double> magnitudes(const std::vector<int16_t>& samples, int sample_rate);

    // The transform and band search of the last frame's length and rate.
    // Only after a frame.
    const FrameDetector& detector() const { return *detector_; }
    // The last frame's Hann-windowed magnitudes, bins 0 to
    // hann_bins_for_tones() of its length and rate.
    const std::vector<double>& hann_magnitudes() const { return hann_; }
    // The last frame stepped, as read.
    const std::vector<int16_t>& latest_samples() const { return latest_samples_; }

    // The steady tones, held notes and concert pitch since Start.
    LiveTones tones;
    // The last two minutes read since Start.
    RecentSound recent_sound;

private:
    FrameDetector& detector_for(size_t samples, int sample_rate);

    std::optional<FrameDetector> detector_;
    std::vector<double> magnitudes_;
    std::vector<double> hann_;
    std::vector<int16_t> latest_samples_;
    Frame frame_;
};

}  // namespace orvelune
