#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// At least this many dB above the level around it, a peak stands clear of
// the sound around it.
inline constexpr double STEADY_TONE_DB = 25.0;
// The level around a peak: the median magnitude within this many hertz.
inline constexpr double PROMINENCE_SPAN_HZ = 50.0;
inline constexpr double STEADY_LOW_HZ = 20.0;
// A tone sounds in at least this share of a recording's frames, and in at
// least MIN_STEADY_FRAMES of them.
inline constexpr double MIN_STEADY_SHARE = 0.10;
inline constexpr long MIN_STEADY_FRAMES = 2;
inline constexpr size_t MOST_STEADY_TONES = 20;

// How far bin `peak` of Hann-windowed magnitudes (bins 0 .. top) stands above
// the median of the bins within PROMINENCE_SPAN_HZ, in dB; 240 dB over a
// background of exact zeros, 0 for a silent bin. `around` is scratch space.
double prominence_db(const std::vector<double>& hann, long peak, long top, double bin_width,
                     std::vector<double>& around);

// The Hann-windowed bins, 0 up to this one, that find_tone_peaks and
// find_partials read of an n-point transform.
size_t hann_bins_for_tones(size_t n, double bin_width);
// The same for peaks up to `top_hz`: its bin and the prominence span above.
size_t hann_bins_reaching(size_t n, double bin_width, double top_hz);

// A peak of one frame that may belong to a steady tone.
struct TonePeak {
    double freq;  // Hz, between bins
    double prominence_db;
    double amplitude = 0.0;  // of the sine, in sample units
};

// The peaks of one frame's Hann-windowed magnitudes (bins 0 .. n/2) between
// STEADY_LOW_HZ and BANDS_TOP_HZ that are shaped like a steady tone's main
// lobe (so neither a sidelobe nor the flank of a louder peak) and stand
// STEADY_TONE_DB clear of the sound around them, in rising frequency.
void find_tone_peaks(const std::vector<double>& hann, size_t n, double bin_width, std::vector<TonePeak>& peaks);

struct SteadyTone {
    double freq_hz;  // median of its peaks' frequencies
    long frames;     // that it sounds in
    int64_t first_frame;
    int64_t last_frame;
    double share;          // of the recording's frames
    double prominence_db;  // median
    // The row of CHAKRA_FREQUENCY_BANDS whose named frequency is nearest in
    // cents among the rows whose matching window holds the tone, and the
    // tone's offset from that frequency.
    std::optional<int> band;
    std::optional<double> cents;
    double amplitude = 0.0;  // median, of the sine in sample units
};

// The row of CHAKRA_FREQUENCY_BANDS that a tone at `freq_hz` belongs to, as
// SteadyTone::band says, with its offset in cents.
struct ToneBand {
    int band;
    double cents;
};
std::optional<ToneBand> tone_band(double freq_hz);

// Gathers the tone peaks of frames that come in order: a peak within half a
// bin of the first peak of a tone heard before belongs to that tone.
class SteadyToneTracker {
public:
    explicit SteadyToneTracker(double bin_width);
    void add(int64_t frame, const std::vector<TonePeak>& peaks);
    // Every tone that sounds in at least MIN_STEADY_SHARE of `frames` frames
    // and in at least MIN_STEADY_FRAMES, the largest share first (the lower
    // frequency first on a tie).
    std::vector<SteadyTone> tones(int64_t frames) const;

private:
    struct Track {
        int64_t first_frame;
        int64_t last_frame;
        std::vector<double> freqs;
        std::vector<double> prominences;
        std::vector<double> amplitudes;
    };
    void forget_lone_peaks(int64_t frame);

    double half_bin_;
    std::map<double, Track> tracks_;  // by the frequency of their first peak
    int64_t next_forget_ = 0;
};

}  // namespace orvelune
