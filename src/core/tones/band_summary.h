#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// What one frame shows of one detected band.
struct BandFrameEvidence {
    int band;  // row of CHAKRA_FREQUENCY_BANDS
    int detections;
    // Its strongest local maximum in the band's matching window, between
    // bins, with the Hann magnitude of its bin (how strongly the frame holds
    // it, unclipped) and how far that stands above the level around it.
    // Absent when the window holds only a flank.
    std::optional<double> peak_hz;
    double level;
    double prominence_db;
};

// The row of CHAKRA_FREQUENCY_BANDS that `band` points to.
int band_row(const FrequencyBand* band);

// Per band among `peaks` (found in CHAKRA_FREQUENCY_BANDS), in order of first
// appearance: read in the frame's Hann-windowed magnitudes (bins 0 .. n/2)
// within the band's matching window.
void band_evidence(const std::vector<BandPeak>& peaks, const std::vector<double>& hann_magnitudes, size_t n,
                   double bin_width, std::vector<BandFrameEvidence>& evidence);

// What the steady tones say of a detected band.
enum class BandVerdict {
    at_frequency,   // a steady tone within AT_FREQUENCY_CENTS of the named frequency
    off_frequency,  // a steady tone in the matching window, farther off
    broadband,      // no steady tone: loud sound passed through the band
};
inline constexpr double AT_FREQUENCY_CENTS = 5.0;

// "at frequency", "off frequency", "broadband".
const char* verdict_word(BandVerdict verdict);

struct BandSummary {
    int band;
    long detections = 0;
    long frames = 0;
    int64_t first_frame = 0;
    int64_t last_frame = 0;
    // The peak of the frame that held the band most strongly, its offset from
    // the frequency the label names and how far it stood above the level
    // around it; all absent when no frame had a peak in the band's window.
    std::optional<double> peak_hz;
    std::optional<double> cents;
    std::optional<double> prominence_db;
    BandVerdict verdict = BandVerdict::broadband;
    // The steady tone the verdict rests on, and its offset from the named
    // frequency.
    std::optional<double> tone_hz;
    std::optional<double> tone_cents;
};

// Each band's verdict from every steady tone of the recording: the tone
// nearest the named frequency in cents among those in the band's matching
// window.
void judge_bands(std::vector<BandSummary>& bands, const std::vector<SteadyTone>& tones);

// "at frequency: steady tone at 528.00 Hz, +0.1 ¢ from 528 Hz",
// "off frequency: steady tone at 440.00 Hz, 31.8 ¢ above 432 Hz",
// "broadband: no steady tone, only sound passing through".
std::string verdict_text(const BandSummary& band);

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
    };
    std::vector<Gathered> bands_;
};

}  // namespace orvelune
