#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <vector>

#include "core/detection/band_peak_finder.h"
#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/signal/frame_transform.h"
#include "core/util/diagnostics.h"

namespace orvelune {

// Detection for a caller that hands in frame after frame of one length: the
// transform and the band search are made once and kept, as the recordings'
// workers keep their FrameTransform and BandPeakFinder. What it gives is what
// compute_fft and detect_peaks give, bit for bit.
class FrameDetector {
public:
    // Throws std::invalid_argument for frames without samples.
    explicit FrameDetector(size_t n, double sample_rate = SAMPLE_RATE);

    size_t size() const { return transform_.size(); }
    double sample_rate() const { return sample_rate_; }
    const std::vector<double>& freqs() const { return freqs_; }

    // The clipped magnitudes of size() samples, as compute_fft gives them.
    void magnitudes(const int16_t* samples, std::vector<double>& magnitudes);

    // Bins 0 .. last of the Hann-windowed frame last given to magnitudes().
    void hann_magnitudes(size_t last, std::vector<double>& magnitudes) const {
        transform_.hann_magnitudes(last, magnitudes);
    }

    // detect_peaks on freqs() with the kept band search.
    std::vector<DetectedPeak> detect_peaks(const std::vector<double>& magnitude, double threshold,
                                           std::ostream& out = diagnostics()) const;

private:
    FrameTransform transform_;
    double sample_rate_;
    std::vector<double> freqs_;
    BandPeakFinder finder_;
};

}  // namespace orvelune
