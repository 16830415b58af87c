#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/decoding/audio_file_reader.h"
#include "core/recording/detection_log.h"
#include "core/recording/spectrogram.h"
#include "core/tones/band_summary.h"
#include "core/tones/concert_pitch.h"
#include "core/tones/held_notes.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// Above this the threshold passes MAGNITUDE_CLIP, which no bin exceeds.
inline constexpr int MAX_STRENGTH = int(MAGNITUDE_CLIP / THRESHOLD_PER_STRENGTH);

// When frame `frame` of a recording begins: 16,384 * frame / 44,100 s.
double frame_start_s(int64_t frame);

struct AnalysisOptions {
    int strength = STARTING_FILTER_STRENGTH;
    // Subtracted from every frame's magnitudes, negatives set to 0.
    std::optional<std::vector<double>> baseline;
    int threads = 0;           // 0: one per core
    bool spectrogram = false;  // keep the picture's columns and the held notes' track
    const std::atomic<bool>* cancel = nullptr;
    // The share of the recording analysed so far, 0 .. 1. Called from any of
    // the analysing threads, the caller's among them, one call at a time.
    std::function<void(double)> progress;
    // Each frame's detections as they are taken in, frame by frame in order,
    // one call at a time, from any of the analysing threads.
    std::function<void(int64_t frame, const std::vector<BandPeak>& peaks)> on_detections;
    // False: RecordingAnalysis::detections only counts them, for a caller
    // that takes them through on_detections.
    bool keep_detections = true;
};

class AnalysisCancelled : public std::runtime_error {
public:
    AnalysisCancelled() : std::runtime_error("the analysis was cancelled") {}
};

struct RecordingAnalysis {
    std::string file;
    AudioFileInfo info;
    int strength = STARTING_FILTER_STRENGTH;
    int64_t samples = 0;  // at 44,100 Hz
    int64_t frames = 0;
    DetectionLog detections;
    std::vector<BandSummary> bands;  // detected ones, in band-table order
    // The steady tones, the largest share first, at most MOST_STEADY_TONES
    // (the bands' verdicts rest on all of them).
    std::vector<SteadyTone> tones;
    // The notes the pitch track holds for MIN_NOTE_SECONDS or longer, in
    // time order.
    std::vector<HeldNote> notes;
    // Steady tones that are partials of a held note or of a lower steady
    // tone: the sound of that note, not tones of their own.
    std::vector<std::pair<SteadyTone, HarmonicOf>> harmonics;
    std::vector<double> freqs;
    std::vector<double> mean_spectrum;  // of the frames' adjusted magnitudes; empty without a frame
    std::optional<ConcertPitch> concert_pitch;
    NoConcertPitch no_concert_pitch = NoConcertPitch::few_partials;  // why, without one
    long partials = 0;                      // the held partials the concert pitch was sought in
    std::vector<double> distinct_notes_hz;  // without a concert pitch: the notes heard
    std::optional<Spectrogram> spectrogram;
    // The pitch track where it holds the notes, in time order; kept with the
    // spectrogram.
    std::vector<PitchPoint> note_track;

    double frame_time_s(int64_t frame) const;
    // How long `frames` frames last.
    static double frames_duration_s(int64_t frames);
};

// Cuts the recording into frames of FRAME_SIZE samples (the last one padded
// with zeros) and runs each through the live loop's detection at threshold
// THRESHOLD_PER_STRENGTH * strength, spread over the threads. A file that
// ends before what its header declares is analyzed as far as it goes, with
// info.warning saying so. Throws AudioFileError when the file cannot be read
// or holds no sound, AnalysisCancelled when options.cancel was set.
RecordingAnalysis analyze_recording(const std::string& path, const AnalysisOptions& options = {});

// The mean magnitude spectrum of the first CALIBRATION_FRAMES frames of a
// recording of silence (all of them if it has fewer), as the silence
// calibration makes it. Throws AudioFileError, also for a file without sound.
std::vector<double> silence_baseline(const std::string& path);

}  // namespace orvelune
