#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// One point of a pitch track: the fundamental of the sound around `time_s`.
struct PitchPoint {
    double time_s;      // the middle of the stretch it was read from
    double freq_hz;     // 0 where no periodic sound was found
    double confidence;  // 1 - YIN's normalised difference at the period, 0 .. 1
};

// The track is read from the sound taken down to a quarter of SAMPLE_RATE
// (whatever a voice's or an instrument's fundamental needs up to 1,400 Hz),
// a point every PITCH_HOP of those samples.
inline constexpr int PITCH_DECIMATION = 4;
inline constexpr double PITCH_SAMPLE_RATE = double(SAMPLE_RATE) / PITCH_DECIMATION;
inline constexpr size_t PITCH_HOP = 256;     // 23.2 ms
inline constexpr size_t PITCH_WINDOW = 256;  // the difference's integration window
inline constexpr double PITCH_HOP_S = PITCH_HOP / PITCH_SAMPLE_RATE;
inline constexpr double PITCH_LOW_HZ = 45.0;
inline constexpr double PITCH_HIGH_HZ = 1400.0;
// A point whose confidence reaches this is voiced: one voice or instrument
// sounding one pitch, or an ensemble close enough to one.
inline constexpr double VOICED_CONFIDENCE = 0.75;

// How many samples at SAMPLE_RATE one point reads: a tracker handed this many
// samples before the ones it is to track (the end of the previous frame)
// gives the points it would have given reading the sound whole.
size_t pitch_span_samples();

// Whether one frame's Hann-windowed magnitudes (bins 0 .. n/2, filled up to
// PITCH_HIGH_HZ and PROMINENCE_SPAN_HZ beyond) hold a clear peak between
// PITCH_LOW_HZ and PITCH_HIGH_HZ that is wider than a steady tone's main
// lobe: the partial of a pitch that moves within the frame (vibrato, a
// glide, an ensemble's spread). Where every clear peak is a steady tone's,
// the steady tones tell the sound, and the pitch track is not read.
bool frame_has_moving_pitch(const std::vector<double>& hann, size_t n, double bin_width);

// The YIN estimator of de Cheveigné and Kawahara, "YIN, a fundamental
// frequency estimator for speech and music" (J. Acoust. Soc. Am. 111, 2002):
// the difference function (computed through the transform of the window),
// its cumulative-mean normalisation, the absolute threshold and parabolic
// interpolation of the chosen period, at a short hop so that vibrato and
// glides are followed.
class PitchTracker {
public:
    PitchTracker();
    ~PitchTracker();
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // `samples` holds the sound at SAMPLE_RATE from sample `first` of the
    // recording on (sound before sample 0 is silence). Appends, in time
    // order, every point on the recording's grid whose stretch ends within
    // (`done`, first + count]: `done` is where the previous call's sound
    // ended, so that consecutive calls give each point once. Where `wanted`
    // is given and says no for the sample a point's stretch ends at, the
    // point is not read and comes with frequency and confidence 0.
    void track(const int16_t* samples, size_t count, int64_t first, int64_t done, std::vector<PitchPoint>& points,
               const std::function<bool(int64_t)>& wanted = {});

private:
    class Stage;
    std::unique_ptr<Stage> stage_;
};

}  // namespace orvelune
