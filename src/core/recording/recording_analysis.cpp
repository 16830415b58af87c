/*
 * Analyses a recording for tones, bands, notes and concert pitch by cutting it into batches of
 * frames and spreading these over threads. In analyze_file, fill reads the batches one after
 * another, a FrameWorker computes what can be told from a batch alone, and take adds the results
 * up in the order of the recording. Whatever depends on earlier sound is therefore either gathered
 * in take or read again from the samples placed before each batch. Once all batches are in, the
 * gathered tones, notes and bands are judged against each other. silence_baseline is a separate,
 * single-threaded pass whose result can be given back as the baseline option.
 */
#include "core/recording/recording_analysis.h"

#include <algorithm>
#include <cmath>

#include "core/detection/alert_system.h"
#include "core/detection/band_peak_finder.h"
#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/signal/bins.h"
#include "core/signal/frame_analysis.h"
#include "core/signal/frame_transform.h"
#include "core/util/ordered_batches.h"

namespace orvelune {

namespace {

// With 16,384 samples to a frame, a batch holds 262,144 samples, about 5.9 s of sound.
constexpr int BATCH_FRAMES = 16;
constexpr size_t N = FRAME_SIZE;

// The tone rules' bins, and those the band evidence reads.
size_t highest_hann_bin() {
    return std::max(hann_bins_for_tones(N, BIN_WIDTH_HZ), hann_bins_reaching(N, BIN_WIDTH_HZ, band_match_reach().high));
}

// What a worker finds in one frame, kept until take reaches it. levels_db is filled only when the
// spectrogram is wanted.
struct FrameResult {
    std::vector<BandPeak> peaks;
    std::vector<BandFrameEvidence> bands;
    std::vector<Partial> partials;
    std::vector<TonePeak> tone_peaks;
    std::vector<double> levels_db;
};

// Samples of the sound before a batch that the pitch track reads again.
const size_t PITCH_PREROLL = pitch_span_samples();

struct Batch {
    int64_t first_frame = 0;
    int frames = 0;
    // PITCH_PREROLL samples of the sound before (zeros before the start),
    // then BATCH_FRAMES frames, of which `sound` samples were read.
    std::vector<int16_t> samples;
    // Smaller than frames * N when the last frame was padded; the pitch track stops here, so it
    // does not read the padding.
    size_t sound = 0;
    std::vector<FrameResult> results;
    std::vector<PitchPoint> pitch;
    std::vector<double> magnitude_sum;
};

// One thread's tools for the batches it is handed.
class FrameWorker {
public:
    // Keeps references to both arguments, so they must outlive the worker. The buffers are its
    // own, which is why each thread needs its own worker.
    FrameWorker(const AnalysisOptions& options, const BandPeakFinder& peak_finder)
        : options_(options), peak_finder_(peak_finder), transform_(N), hann_top_(highest_hann_bin()) {}

    void operator()(Batch& batch) {
        // Set to zeros anew, as the sums below only add and must cover this batch alone.
        batch.magnitude_sum.assign(N / 2, 0.0);
        moving_.assign(size_t(batch.frames), false);
        batch.results.resize(size_t(batch.frames));
        // Earlier batches may not have been summed up yet: what came before
        // is told from this batch's own frames.
        loudest_ = no_band_levels();
        const double threshold = THRESHOLD_PER_STRENGTH * options_.strength;
        for (int f = 0; f < batch.frames; ++f) {
            FrameResult& result = batch.results[size_t(f)];
            // The frames begin after the pre-roll: frame f starts at PITCH_PREROLL + f * N in the
            // buffer.
            transform_.transform(batch.samples.data() + PITCH_PREROLL + size_t(f) * N);
            // The sum must hold the magnitudes after the baseline is taken off, so here it is
            // added up in a separate loop; without a baseline the transform is handed the sum
            // directly.
            if (options_.baseline) {
                transform_.clipped_magnitudes(magnitudes_, MAGNITUDE_CLIP);
                subtract_baseline_in_place(magnitudes_, *options_.baseline);
                for (size_t k = 0; k < magnitudes_.size(); ++k) batch.magnitude_sum[k] += magnitudes_[k];
            } else {
                transform_.clipped_magnitudes(magnitudes_, MAGNITUDE_CLIP, batch.magnitude_sum);
            }
            peak_finder_.find(magnitudes_, threshold, search_);
            result.peaks = search_.peaks;

            // This second spectrum, up to hann_top_, serves the band evidence, partials, tone
            // peaks, moving pitch and picture levels; the detection above uses the clipped
            // magnitudes instead.
            transform_.hann_magnitudes(hann_top_, hann_);
            band_evidence(result.peaks, transform_, hann_, BIN_WIDTH_HZ, result.bands, loudest_);
            result.partials.clear();
            find_partials(hann_, N, BIN_WIDTH_HZ, result.partials);
            find_tone_peaks(hann_, N, BIN_WIDTH_HZ, result.tone_peaks);
            moving_[size_t(f)] = frame_has_moving_pitch(hann_, N, BIN_WIDTH_HZ);
            if (options_.spectrogram) {
                // hann_ must reach at least band_picture_bins() entries, as the loop reads it that
                // far.
                result.levels_db.resize(band_picture_bins());
                for (size_t k = 0; k < result.levels_db.size(); ++k) result.levels_db[k] = hann_level_db(hann_[k], N);
            }
        }
        // Sample positions count from the start of the recording. The 1 taken off in the lookup
        // below puts a stretch ending exactly on a frame's border into the frame before it: with
        // start 262,144, sample 278,528 gives 16,383 / 16,384 = 0, and sample 278,529 gives 1.
        const int64_t start = batch.first_frame * int64_t(N);
        batch.pitch.clear();
        // Read where a frame holds a moving pitch, each point in the frame
        // its stretch ends in.
        pitch_.track(batch.samples.data(), PITCH_PREROLL + batch.sound, start - int64_t(PITCH_PREROLL), start,
                     batch.pitch, [&](int64_t sample) { return moving_[size_t((sample - 1 - start) / int64_t(N))]; });
    }

private:
    const AnalysisOptions& options_;
    const BandPeakFinder& peak_finder_;
    FrameTransform transform_;
    size_t hann_top_;
    std::vector<double> magnitudes_;
    BandPeakSearch search_;
    std::vector<double> hann_;
    BandLevels loudest_;
    PitchTracker pitch_;
    std::vector<bool> moving_;  // per frame of the batch
};

// Reads up to `frames` whole frames, the last one padded with zeros; 0 at the
// end. `got` is how many samples were read.
int read_frames(AudioFileReader& reader, int16_t* samples, int frames, int64_t& total_samples, size_t& got) {
    const size_t room = size_t(frames) * N;
    got = reader.read(samples, room);
    total_samples += int64_t(got);
    // Rounds up to whole frames: 20,000 samples make 2 frames, the second filled up with 12,768
    // zeros. No samples make 0 frames, which ends the reading.
    const int whole = int((got + N - 1) / N);
    std::fill(samples + got, samples + size_t(whole) * N, 0);
    return whole;
}

}  // namespace

double frame_start_s(int64_t frame) {
    // Frame 100, for example, begins at 1,638,400 / 44,100, about 37.15 s.
    return double(frame) * double(N) / SAMPLE_RATE;
}

double RecordingAnalysis::frame_time_s(int64_t frame) const {
    return frame_start_s(frame);
}

// As long as the start time of the frame after them, so a padded last frame counts in full.
double RecordingAnalysis::frames_duration_s(int64_t frames) {
    return frame_start_s(frames);
}

namespace {

// Does the whole analysis; analyze_recording wraps it only to tell a cancelled decoding from a
// faulty file.
RecordingAnalysis analyze_file(const std::string& path, const AnalysisOptions& options) {
    AudioFileReader reader(path, options.cancel);
    RecordingAnalysis analysis;
    if (!options.keep_detections) analysis.detections = DetectionLog(false);
    analysis.file = path;
    analysis.info = reader.info();
    analysis.strength = options.strength;
    analysis.freqs = spectrum_frequencies(N, SAMPLE_RATE);
    // Refused before any thread starts, since the workers subtract the baseline bin by bin from N
    // / 2 magnitudes.
    if (options.baseline && options.baseline->size() != N / 2) {
        throw std::invalid_argument("the silence baseline has " + std::to_string(options.baseline->size()) + " bins");
    }
    if (options.spectrogram) analysis.spectrogram.emplace(band_picture_bins());

    // Only for the progress, from the declared length converted to 44,100 Hz: 4,800,000 frames at
    // 48,000 Hz become 4,410,000 samples, or 269.2 frames, rounded up to 270. At least 1, so that
    // a file declaring no length causes no division by 0.
    const double expected_frames =
        std::max(1.0, std::ceil(double(analysis.info.frames) * SAMPLE_RATE / analysis.info.sample_rate / double(N)));
    std::vector<double> magnitude_sum(N / 2, 0.0);
    BandSummaries band_summaries;
    ConcertPitchEstimator concert_pitch;
    SteadyToneTracker steady_tones(BIN_WIDTH_HZ);
    HeldNoteFinder held_notes;
    std::vector<SpectrogramMark> marks;

    // Takes the batches in the order of the recording, which the steady tones, held notes and
    // spectrogram columns build on. It writes to shared results without a lock, so it must run one
    // call at a time.
    const auto take = [&](Batch& batch) {
        for (size_t k = 0; k < magnitude_sum.size(); ++k) magnitude_sum[k] += batch.magnitude_sum[k];
        for (int f = 0; f < batch.frames; ++f) {
            const int64_t frame = batch.first_frame + f;
            const FrameResult& result = batch.results[size_t(f)];
            analysis.detections.append(frame, result.peaks);
            if (options.on_detections) options.on_detections(frame, result.peaks);
            band_summaries.add(frame, result.bands);
            concert_pitch.add_frame(result.partials);
            steady_tones.add(frame, result.tone_peaks);
            if (analysis.spectrogram) {
                marks.clear();
                for (const BandPeak& peak : result.peaks) {
                    const long bin = nearest_bin(peak.freq, BIN_WIDTH_HZ);
                    // Peaks above the top of the picture get no mark but stay in the detections.
                    // The test also comes before the bin is narrowed to 16 bits.
                    if (bin < long(analysis.spectrogram->bins())) {
                        marks.push_back({uint16_t(bin), uint8_t(band_row(peak.band))});
                    }
                }
                analysis.spectrogram->add_frame(result.levels_db, marks);
            }
        }
        for (const PitchPoint& point : batch.pitch) {
            held_notes.add(point);
            // Points without a pitch still go to held_notes above, but are left out of the track.
            if (analysis.spectrogram && point.freq_hz > 0) analysis.note_track.push_back(point);
        }
        analysis.frames = batch.first_frame + batch.frames;
        // Held at 1, because a file can hold more sound than it declares.
        if (options.progress) options.progress(std::min(1.0, double(analysis.frames) / expected_frames));
    };

    const BandPeakFinder peak_finder(analysis.freqs);
    int64_t next_frame = 0;
    // Starts as zeros, so the first batch has silence before it.
    std::vector<int16_t> sound_before(PITCH_PREROLL, 0);
    // Reads the next batch and returns false at the end of the sound. Its calls must follow one
    // another, as the reader, next_frame and sound_before carry over from batch to batch.
    const auto fill = [&](Batch& batch) {
        if (options.cancel && options.cancel->load()) throw AnalysisCancelled();
        batch.samples.resize(PITCH_PREROLL + size_t(BATCH_FRAMES) * N);
        std::copy(sound_before.begin(), sound_before.end(), batch.samples.begin());
        batch.first_frame = next_frame;
        batch.frames =
            read_frames(reader, batch.samples.data() + PITCH_PREROLL, BATCH_FRAMES, analysis.samples, batch.sound);
        // The sound lies from PITCH_PREROLL to PITCH_PREROLL + sound, so its last PITCH_PREROLL
        // samples begin at index `sound`. Padding is left out, and a batch shorter than the
        // pre-roll keeps part of the older samples.
        std::copy(batch.samples.begin() + ptrdiff_t(batch.sound),
                  batch.samples.begin() + ptrdiff_t(batch.sound + PITCH_PREROLL), sound_before.begin());
        next_frame += batch.frames;
        return batch.frames > 0;
    };
    // The workers share one peak_finder and the options, both only read through const references.
    const auto make_worker = [&] { return FrameWorker(options, peak_finder); };
    const int threads = threads_or_cores(options.threads);
    process_in_order<Batch>(threads, threads + 2, fill, make_worker, take);
    // The flag may have been set after the last fill had looked at it; a result must not be
    // returned then.
    if (options.cancel && options.cancel->load()) throw AnalysisCancelled();
    analysis.info = reader.info();  // what could be read
    if (analysis.samples == 0) throw AudioFileError("it holds no sound");

    // Closes the note search after the last point, so it must come before the notes are read.
    held_notes.finish();
    analysis.notes = held_notes.notes();
    keep_points_of_notes(analysis.note_track, analysis.notes);
    analysis.bands = band_summaries.summaries();
    analysis.tones = steady_tones.tones(analysis.frames);
    // Needs the finished notes, and comes before judge_bands, which is given both the tones and
    // the harmonics.
    analysis.harmonics = take_out_harmonics(analysis.tones, analysis.notes);
    judge_bands(analysis.bands, analysis.tones, analysis.notes, analysis.harmonics);
    // Cut only now, so that the harmonics and the band verdicts have been worked out from all the
    // tones.
    if (analysis.tones.size() > MOST_STEADY_TONES) analysis.tones.resize(MOST_STEADY_TONES);
    analysis.concert_pitch = concert_pitch.estimate(&analysis.no_concert_pitch);
    analysis.partials = concert_pitch.partials();
    // Without a concert pitch the result carries the notes heard instead, along with the reason
    // that estimate wrote.
    if (!analysis.concert_pitch) {
        analysis.distinct_notes_hz = concert_pitch.distinct_notes_hz();
        name_held_notes(analysis.no_concert_pitch, analysis.distinct_notes_hz, analysis.notes);
    }
    if (analysis.frames > 0) {
        analysis.mean_spectrum = std::move(magnitude_sum);
        // The sum becomes a mean over all frames, the padded last one included.
        for (double& value : analysis.mean_spectrum) value /= double(analysis.frames);
    }
    return analysis;
}

}  // namespace

RecordingAnalysis analyze_recording(const std::string& path, const AnalysisOptions& options) {
    try {
        return analyze_file(path, options);
    } catch (const AudioFileError&) {
        // A decoding stopped by the cancel is no fault of the file's.
        if (options.cancel && options.cancel->load()) throw AnalysisCancelled();
        throw;
    }
}

// Runs without baseline, threads or cancel. A result is accepted as AnalysisOptions::baseline only
// if it has N / 2 bins.
std::vector<double> silence_baseline(const std::string& path) {
    AudioFileReader reader(path);
    std::vector<std::vector<double>> spectra;
    std::vector<int16_t> frame(N);
    int64_t samples = 0;
    size_t got = 0;
    // The count is tested first, so no frame is read beyond the last one needed. A shorter
    // recording ends the loop when read_frames returns 0.
    while (spectra.size() < size_t(CALIBRATION_FRAMES) && read_frames(reader, frame.data(), 1, samples, got) == 1) {
        spectra.push_back(compute_fft(frame, SAMPLE_RATE).magnitude);
    }
    if (spectra.empty()) throw AudioFileError("it holds no sound");
    return mean_spectrum(spectra);
}

}  // namespace orvelune
