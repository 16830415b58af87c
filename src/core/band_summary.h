#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "config.h"
#include "fft_processor.h"

namespace orvelune {

// At least this many dB above its surroundings, a band's peak is a steady
// tone; below, sound that merely passes through the band.
inline constexpr double STEADY_TONE_DB = 25.0;
inline constexpr double PROMINENCE_SPAN_HZ = 50.0;

// What one frame shows of one detected band.
struct BandFrameEvidence {
    int band;  // row of CHAKRA_FREQUENCY_BANDS
    int detections;
    double level;                   // its peak's Hann magnitude: how strongly the frame holds it, unclipped
    std::optional<double> peak_hz;  // its strongest local maximum, between bins
    double prominence_db;           // that maximum over the median within PROMINENCE_SPAN_HZ
};

// The row of CHAKRA_FREQUENCY_BANDS that `band` points to.
int band_row(const FrequencyBand* band);

// Per band among `peaks` (found in CHAKRA_FREQUENCY_BANDS), in order of first
// appearance: read in the frame's Hann-windowed magnitudes (bins 0 .. n/2)
// within the band's matching window.
void band_evidence(const std::vector<BandPeak>& peaks, const std::vector<double>& hann_magnitudes, size_t n,
                   double bin_width, std::vector<BandFrameEvidence>& evidence);

struct BandSummary {
    int band;
    long detections = 0;
    long frames = 0;
    int64_t first_frame = 0;
    int64_t last_frame = 0;
    std::optional<double> peak_hz;  // in the frame that held the band most strongly
    std::optional<double> cents;    // of peak_hz from the frequency the label names
    double prominence_db = 0.0;     // median over the frames that held the band

    bool steady_tone() const { return prominence_db >= STEADY_TONE_DB; }
};

// Gathers the evidence of frames that come in order.
class BandSummaries {
public:
    BandSummaries();
    void add(int64_t frame, const std::vector<BandFrameEvidence>& evidence);
    // The detected bands, in band-table order.
    std::vector<BandSummary> summaries() const;

private:
    struct Gathered {
        BandSummary summary;
        double strongest = -1;
        std::vector<double> prominences;
    };
    std::vector<Gathered> bands_;
};

}  // namespace orvelune
