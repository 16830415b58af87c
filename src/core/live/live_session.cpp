/*
 * Takes each live frame through one transform and shares the result between detection, tones and
 * the recent sound. take_frame() leaves the magnitudes and the detector that detect() then reads,
 * so it has to come first.
 */
#include "core/live/live_session.h"

#include "core/signal/bins.h"
#include "core/signal/frame_analysis.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// The detector is rebuilt only when the frame length or rate changes. A reference returned earlier
// then refers to a replaced object, so fetch it anew for each frame.
FrameDetector& LiveSession::detector_for(size_t samples, int sample_rate) {
    if (!detector_ || detector_->size() != samples || detector_->sample_rate() != sample_rate) {
        detector_.emplace(samples, sample_rate);
    }
    return *detector_;
}

const LiveSession::Frame& LiveSession::step(const std::vector<int16_t>& samples, int sample_rate,
                                            const std::optional<std::vector<double>>& baseline, double threshold) {
    take_frame(samples, sample_rate);
    return detect(baseline, threshold);
}

void LiveSession::take_frame(const std::vector<int16_t>& samples, int sample_rate) {
    latest_samples_ = samples;
    recent_sound.add(samples);
    FrameDetector& detector = detector_for(samples.size(), sample_rate);
    detector.magnitudes(samples.data(), magnitudes_);
    const double bin_width = hz_per_bin(sample_rate, samples.size());
    // Reads the frame the transform took in magnitudes() just above, so the two calls must stay in
    // this order.
    detector.hann_magnitudes(hann_bins_for_tones(samples.size(), bin_width), hann_);
    tones.add_frame(hann_, samples.size(), bin_width, double(samples.size()) / sample_rate);
    tones.add_sound(samples);
}

// Works from the stored magnitudes, so the same frame can be detected again at another threshold.
// The returned frame is overwritten by the next call.
const LiveSession::Frame& LiveSession::detect(const std::optional<std::vector<double>>& baseline, double threshold) {
    frame_.adjusted = subtract_baseline(magnitudes_, baseline);
    frame_.peaks = detector_->detect_peaks(frame_.adjusted, threshold);
    return frame_;
}

// Fills a vector of its own, so the last live frame's magnitudes_ and hann_ stay as they were.
std::vector<double> LiveSession::magnitudes(const std::vector<int16_t>& samples, int sample_rate) {
    std::vector<double> magnitudes;
    detector_for(samples.size(), sample_rate).magnitudes(samples.data(), magnitudes);
    return magnitudes;
}

}  // namespace orvelune
