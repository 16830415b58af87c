/*
 * Synthesizes sounds of known pitch, writes them to files in a scratch directory and checks what
 * analyze_recording reads back from them: frames, detections, band summaries, steady tones and
 * concert pitch. The sounds pass through a real file, so amplitudes are in 16-bit sample units and
 * rounding to whole samples is part of the test. Some tests compare with a second computation
 * instead of known values: the live detection path, a mean of spectra, or a run on another number
 * of threads. Loops overwrite one file name, so each analysis has to finish before the next write.
 */
#include "core/recording/recording_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "core/detection/fft_processor.h"
#include "core/report/recording_report.h"
#include "core/review/recording_review.h"
#include "core/signal/frame_analysis.h"
#include "core/tones/pitch.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "test_text.h"

namespace orvelune {
namespace {

using testing::ScratchDir;
using testing::Sound;

// Stores whole 16-bit samples, the same integers testing::rounded yields, which the exact
// comparisons with directly computed spectra rely on.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
// Width of one FFT bin, about 2.69 Hz, for frames of 16384 samples at 44100 Hz. Multiples of it
// place a tone on a bin or a chosen fraction away from one.
constexpr double kBin = 44100.0 / 16384;

// A fixed thread count, so these runs do not depend on the default in AnalysisOptions.
AnalysisOptions two_threads() {
    AnalysisOptions options;
    options.threads = 2;
    return options;
}

// Returns the path to analyze. Writing the same name again replaces the earlier sound, which is
// how the loops reuse one file.
std::string write(const ScratchDir& dir, const std::string& name, const Sound& sound, int format = kWav16) {
    const std::string path = (dir.path() / name).string();
    testing::write_sound(path, sound, format);
    return path;
}

// Null means the band was not reported. The pointer leads into analysis.bands, so the analysis has
// to be a named object that outlives it; a temporary passed here would leave it dangling.
const BandSummary* band_named(const RecordingAnalysis& analysis, const std::string& label) {
    for (const BandSummary& band : analysis.bands) {
        if (CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label == label) return &band;
    }
    return nullptr;
}

// As a set, the bands compare without regard to the order the analysis lists them in, while a
// missing or an extra band still shows.
std::set<std::string> labels_of(const RecordingAnalysis& analysis) {
    std::set<std::string> labels;
    for (const BandSummary& band : analysis.bands) labels.insert(CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label);
    return labels;
}

// The label has to begin with the band's frequency, because the test parses that number out of it.
struct SteadyCase {
    const char* what;
    double freq;
    const char* label;
};

// The bin multiples come to 527.56, 415.86 and 396.35 Hz. Taking the centre of the strongest bin
// could be off by half a bin, 1.35 Hz, so the 0.05 Hz tolerance below holds only if the peak is
// interpolated between bins.
TEST(RecordingAnalysis, TonesUnderLightNoiseAreSteadyTonesReadBetweenBins) {
    const SteadyCase cases[] = {
        {"528 Hz, the named frequency", 528.0, SOLAR_LABEL},
        {"432 Hz", 432.0, HEART_LABEL},
        {"741 Hz", 741.0, THROAT_LABEL},
        {"963 Hz", 963.0, CROWN_LABEL},
        {"on a bin", 196 * kBin, SOLAR_LABEL},
        {"halfway between bins", 154.5 * kBin, SACRAL_LABEL},
        {"a quarter bin off", 147.25 * kBin, ROOT_LABEL},
    };
    ScratchDir dir;
    for (const SteadyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Sound sound = testing::tones({{c.freq, 1000}}, 4.0);
        testing::add_noise(sound, 3, 11);
        const RecordingAnalysis analysis = analyze_recording(write(dir, "tone.wav", sound), two_threads());
        const BandSummary* band = band_named(analysis, c.label);
        ASSERT_NE(band, nullptr);
        // Four seconds are 176400 samples, or 10.77 frames, counted as 11. The band has to be
        // found in the last, zero-padded frame too.
        EXPECT_EQ(band->frames, analysis.frames);
        EXPECT_EQ(band->first_frame, 0);
        EXPECT_EQ(band->last_frame, analysis.frames - 1);
        ASSERT_TRUE(band->peak_hz.has_value());
        EXPECT_NEAR(*band->peak_hz, c.freq, 0.05);
        // std::stod stops at the first character that is not part of a number, so a label starting
        // "528 Hz" gives 528.
        const double named = std::stod(c.label);
        // The offset is signed and measured from the band's named frequency: the tone on bin 196,
        // 527.56 Hz, reads about -1.4 cents from 528.
        EXPECT_NEAR(*band->cents, cents_between(c.freq, named), 0.2);
        ASSERT_TRUE(band->prominence_db.has_value());
        EXPECT_GE(*band->prominence_db, 60.0);
        EXPECT_EQ(band->verdict, BandVerdict::at_frequency);
    }
}

// Energy inside a band's window is not enough for a tone: both sounds reach the 528 Hz band but
// hold no narrow peak there.
TEST(RecordingAnalysis, NoiseAndAVoiceThatPassThroughABandAreBroadband) {
    ScratchDir dir;
    const Sound sounds[] = {testing::band_noise(528, 300, 6.0, 5), testing::voice_like(528, 300, 6.0, 9)};
    for (const Sound& sound : sounds) {
        const RecordingAnalysis analysis = analyze_recording(write(dir, "sound.wav", sound), two_threads());
        // Without this the loop below would pass on a recording that reported no bands at all.
        ASSERT_NE(band_named(analysis, SOLAR_LABEL), nullptr) << "the sound should reach the 528 Hz band";
        for (const BandSummary& band : analysis.bands) {
            SCOPED_TRACE(CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label);
            // Prominence may be absent for a band. Where it is given it has to stay under 15 dB,
            // far from the 60 dB asked of pure tones above.
            if (band.prominence_db) {
                EXPECT_LT(*band.prominence_db, 15.0);
            }
            EXPECT_EQ(band.verdict, BandVerdict::broadband);
        }
        EXPECT_FALSE(analysis.concert_pitch.has_value());
    }
}

TEST(RecordingAnalysis, AChordGivesItsThreeBandsAndSilenceAndLoudNoiseGiveNone) {
    ScratchDir dir;
    Sound chord = testing::tones({{396, 200}, {528, 200}, {741, 200}}, 3.0);
    testing::add_noise(chord, 2, 3);
    const RecordingAnalysis heard = analyze_recording(write(dir, "chord.wav", chord), two_threads());
    // Set equality also fails on a fourth band, so leakage from the three tones must not count as
    // one.
    EXPECT_EQ(labels_of(heard), (std::set<std::string>{ROOT_LABEL, SOLAR_LABEL, THROAT_LABEL}));
    for (const BandSummary& band : heard.bands) EXPECT_EQ(band.verdict, BandVerdict::at_frequency);

    const RecordingAnalysis silence =
        analyze_recording(write(dir, "silence.wav", Sound{44100, 1, std::vector<double>(44100 * 2, 0.0)}));
    // Two seconds are 88200 samples, 5.38 frames, rounded up to 6: silent frames are counted
    // although they detect nothing.
    EXPECT_EQ(silence.frames, 6);
    EXPECT_EQ(silence.detections.size(), 0);
    EXPECT_TRUE(silence.bands.empty());
    EXPECT_FALSE(silence.concert_pitch.has_value());
    // Silence still yields a verdict, with confidence "none", and not an empty optional.
    const std::optional<TuningVerdict> tuning = recording_tuning(silence);
    ASSERT_TRUE(tuning.has_value());
    EXPECT_EQ(tuning->confidence, "none");

    // This noise is far stronger than the tones in these tests, so a gate on magnitude alone would
    // not be enough to keep it out.
    Sound noise{44100, 1, std::vector<double>(44100 * 3, 0.0)};
    testing::add_noise(noise, 6000, 17);
    const RecordingAnalysis loud = analyze_recording(write(dir, "noise.wav", noise), two_threads());
    EXPECT_EQ(loud.detections.size(), 0) << "the match-rate gate keeps broadband sound out";
    EXPECT_FALSE(loud.concert_pitch.has_value());
}

TEST(RecordingAnalysis, FramesAreCutFromTheStartAndTheLastOnePadded) {
    ScratchDir dir;
    // 2.5 frames: a tone in the first frame only, then silence.
    Sound sound{44100, 1, std::vector<double>(16384 * 5 / 2, 0.0)};
    // The duration is one frame expressed in seconds, so the copied tone ends where the second
    // frame begins.
    const Sound tone = testing::tones({{528, 1000}}, 16384.0 / 44100);
    std::copy(tone.samples.begin(), tone.samples.end(), sound.samples.begin());
    const RecordingAnalysis analysis = analyze_recording(write(dir, "short.wav", sound));
    // The sample count keeps the true length, 40960, while the frame count rounds 2.5 up to 3;
    // padding is not counted as recorded sound.
    EXPECT_EQ(analysis.samples, 16384 * 5 / 2);
    EXPECT_EQ(analysis.frames, 3);
    const BandSummary* band = band_named(analysis, SOLAR_LABEL);
    ASSERT_NE(band, nullptr);
    // A tone that ran past its frame, or frames cut from another offset, would put the band in a
    // second frame.
    EXPECT_EQ(band->frames, 1);
    // A frame's time is that of its first sample: frame 2 starts at sample 32768, about 0.743 s.
    EXPECT_DOUBLE_EQ(analysis.frame_time_s(2), 2 * 16384 / 44100.0);
}

// The live loop's path: the spectrum, the baseline, the detection.
std::vector<std::vector<DetectedPeak>> live_detections(const std::vector<int16_t>& samples,
                                                       const std::optional<std::vector<double>>& baseline,
                                                       double threshold) {
    std::vector<std::vector<DetectedPeak>> frames;
    for (size_t start = 0; start < samples.size(); start += 16384) {
        // The frame starts as zeros, so a short last piece is padded in the same way as the
        // analysis pads it.
        std::vector<int16_t> frame(16384, 0);
        std::copy(samples.begin() + long(start), samples.begin() + long(std::min(samples.size(), start + 16384)),
                  frame.begin());
        const Spectrum spectrum = compute_fft(frame, 44100);
        // Takes the text detect_peaks may write, to keep it out of the test output.
        std::ostringstream quiet;
        frames.push_back(detect_peaks(spectrum.freqs, subtract_baseline(spectrum.magnitude, baseline), threshold, 0.125,
                                      false, quiet));
    }
    return frames;
}

// Both paths must agree to the last bit, since the comparison below is exact equality of
// frequencies and magnitudes. A change to the transform, the baseline subtraction or the threshold
// on one side alone breaks it.
TEST(RecordingAnalysis, EveryFrameDetectsExactlyWhatTheLiveLoopDetects) {
    ScratchDir dir;
    Sound sound = testing::tones({{528, 900}, {741.3, 400}, {432.5, 120}, {963, 60}}, 9.0);
    testing::add_noise(sound, 40, 23);
    // Same noise level as the recording but another seed, so the baseline resembles the background
    // without being a copy of it.
    Sound room{44100, 1, std::vector<double>(44100 * 2, 0.0)};
    testing::add_noise(room, 40, 29);
    const std::string path = write(dir, "mix.wav", sound);
    const std::string silence = write(dir, "room.wav", room);

    // The strength scales the detection threshold: 25000 times 4 is 100000, and times 10 is
    // 250000.
    for (const int strength : {4, 10}) {
        for (const bool with_baseline : {false, true}) {
            SCOPED_TRACE("strength " + std::to_string(strength) + (with_baseline ? ", baseline" : ""));
            AnalysisOptions options = two_threads();
            options.strength = strength;
            if (with_baseline) options.baseline = silence_baseline(silence);
            const RecordingAnalysis analysis = analyze_recording(path, options);
            // The live path gets the samples after rounding to 16 bits, as the file holds them;
            // the unrounded doubles would give slightly different spectra.
            const auto expected = live_detections(testing::rounded(sound), options.baseline, 25000.0 * strength);
            ASSERT_EQ(analysis.frames, int64_t(expected.size()));

            // Detections come as one flat sequence, so they are sorted back into frames here.
            // Frames without a detection keep an empty list, which has to match an empty list from
            // the live path.
            std::vector<std::vector<DetectedPeak>> found(expected.size());
            analysis.detections.for_each([&](const Detection& d) {
                const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(d.band)];
                found[size_t(d.frame)].push_back({d.freq, d.magnitude, band.label, band.color});
            });
            size_t total = 0;
            for (size_t frame = 0; frame < expected.size(); ++frame) {
                // Vectors compare in order, so within a frame the analysis must also keep the
                // order in which detect_peaks returns its peaks.
                EXPECT_EQ(found[frame], expected[frame]) << "frame " << frame;
                total += expected[frame].size();
            }
            // Two empty results would be equal too; this makes sure something was compared.
            EXPECT_GT(total, 0u);
        }
    }
}

TEST(RecordingAnalysis, TheSilenceBaselineIsTheMeanOfTheFirstThirtyFrames) {
    ScratchDir dir;
    Sound room{44100, 1, std::vector<double>(16384 * 40, 0.0)};
    testing::add_noise(room, 50, 31);
    // The last ten frames are loud: a baseline that took them would show it.
    for (size_t i = 16384 * 30; i < room.samples.size(); ++i) room.samples[i] *= 20;
    const std::vector<int16_t> samples = testing::rounded(room);
    std::vector<std::vector<double>> spectra;
    // The expected mean is built from the first thirty frames of the rounded samples, cut at
    // multiples of 16384.
    for (int frame = 0; frame < 30; ++frame) {
        spectra.push_back(
            compute_fft(std::vector<int16_t>(samples.begin() + frame * 16384, samples.begin() + (frame + 1) * 16384))
                .magnitude);
    }
    EXPECT_EQ(silence_baseline(write(dir, "room.wav", room)), mean_spectrum(spectra));

    // A recording shorter than thirty frames is averaged over the frames it has, the padded last
    // one included.
    const Sound short_room{44100, 1, std::vector<double>(16384 + 100, 7.0)};
    const std::vector<double> two_frames = silence_baseline(write(dir, "short.wav", short_room));
    // Bin 0 is the plain sum of a frame's samples: 7 * 16384 = 114688 for the full frame and 700
    // for the padded one, so the mean is 57694. A window function, or leaving out the short frame,
    // would change it.
    EXPECT_DOUBLE_EQ(two_frames[0], (7.0 * 16384 + 7.0 * 100) / 2);
}

// Floating-point sums depend on the order of addition, so exact equality requires that the frames'
// spectra be combined in an order that does not change with the thread count.
TEST(RecordingAnalysis, TheAnswerIsTheSameOnAnyNumberOfThreads) {
    ScratchDir dir;
    Sound sound = testing::tones({{528, 700}, {417, 300}}, 12.0);
    testing::add_noise(sound, 60, 37);
    const std::string path = write(dir, "long.wav", sound);
    AnalysisOptions one;
    one.threads = 1;
    AnalysisOptions three;
    three.threads = 3;
    const RecordingAnalysis a = analyze_recording(path, one);
    const RecordingAnalysis b = analyze_recording(path, three);
    EXPECT_EQ(a.mean_spectrum, b.mean_spectrum);
    EXPECT_EQ(a.detections.size(), b.detections.size());
    // Asserted and not only expected, because the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.bands.size(), b.bands.size());
    for (size_t i = 0; i < a.bands.size(); ++i) {
        EXPECT_EQ(a.bands[i].detections, b.bands[i].detections);
        EXPECT_EQ(a.bands[i].peak_hz, b.bands[i].peak_hz);
        EXPECT_EQ(a.bands[i].prominence_db, b.bands[i].prominence_db);
    }
}

struct FormatCase {
    const char* name;
    int format;
    const char* extension;
};

TEST(RecordingAnalysis, FlacAtFortyEightKilohertzInStereoAndMp3FindTheBandsOfTheWav) {
    ScratchDir dir;
    Sound mono44 = testing::tones({{396, 250}, {528, 250}, {963, 250}}, 5.0);
    testing::add_noise(mono44, 5, 41);
    // The mono 44.1 kHz WAV is the reference. It is checked against the three known bands first,
    // so that the formats below cannot agree with a wrong answer.
    const std::set<std::string> expected = labels_of(analyze_recording(write(dir, "ref.wav", mono44)));
    ASSERT_EQ(expected, (std::set<std::string>{ROOT_LABEL, SOLAR_LABEL, CROWN_LABEL}));

    Sound mono48 = testing::tones({{396, 250}, {528, 250}, {963, 250}}, 5.0, 48000);
    testing::add_noise(mono48, 5, 43);
    const FormatCase cases[] = {
        {"48 kHz stereo FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac"},
        {"48 kHz stereo MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "mp3"},
        {"48 kHz stereo Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "ogg"},
        {"48 kHz stereo Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "opus"},
        {"48 kHz stereo AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aiff"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A libsndfile built without one of these encoders fails the test here by name, instead of
        // skipping the format.
        ASSERT_TRUE(testing::can_write(c.format)) << "libsndfile here cannot write " << c.name;
        const std::string path =
            write(dir, std::string("sound.") + c.extension, testing::with_channels(mono48, 2), c.format);
        const RecordingAnalysis analysis = analyze_recording(path, two_threads());
        // The info describes the file as stored, 48000 Hz and two channels, while the sample count
        // below is at the analysis rate of 44100 Hz and for one channel.
        EXPECT_EQ(analysis.info.sample_rate, 48000);
        EXPECT_EQ(analysis.info.channels, 2);
        // Lossy codecs may add a delay or padding at the ends, so the length may differ by 0.06 s,
        // or 2646 samples.
        EXPECT_NEAR(double(analysis.samples), 5.0 * 44100, 44100 * 0.06);
        EXPECT_EQ(labels_of(analysis), expected);
        for (const BandSummary& band : analysis.bands) {
            ASSERT_TRUE(band.peak_hz.has_value());
            // If 48 kHz samples were read as 44.1 kHz, the 528 Hz tone would appear near 485 Hz;
            // the 0.1 Hz tolerance also leaves no room for a slightly wrong resampling ratio.
            EXPECT_NEAR(*band.peak_hz, std::stod(CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label), 0.1);
        }
    }
}

TEST(RecordingAnalysis, ConcertPitchOfEqualTemperedNotesWithHarmonicsAndNoise) {
    ScratchDir dir;
    for (const int a4 : {432, 440, 444}) {
        SCOPED_TRACE("A4 = " + std::to_string(a4) + " Hz");
        const RecordingAnalysis analysis =
            analyze_recording(write(dir, "scale.wav", testing::scale_on(a4, 1.5, unsigned(a4))), two_threads());
        ASSERT_TRUE(analysis.concert_pitch.has_value());
        EXPECT_NEAR(analysis.concert_pitch->a4_hz, a4, 0.5);
        // The standard is reported as its exact round number, while a4_hz keeps the measured
        // value.
        EXPECT_EQ(analysis.concert_pitch->nearest_hz, a4);
        EXPECT_LT(analysis.concert_pitch->spread_cents, 3.0);
    }
    // Halfway between 432 and 444 Hz is near none of them.
    const RecordingAnalysis between = analyze_recording(write(dir, "between.wav", testing::scale_on(437.5, 1.5, 3)));
    // Being far from a standard does not withhold the pitch itself, only the match in nearest_hz.
    ASSERT_TRUE(between.concert_pitch.has_value());
    EXPECT_NEAR(between.concert_pitch->a4_hz, 437.5, 0.5);
    EXPECT_FALSE(between.concert_pitch->nearest_hz.has_value());
    // The nearest standard is told with the offset from it all the same.
    EXPECT_EQ(between.concert_pitch->standard_hz, 440);
    // 437.5 Hz is about 9.9 cents below 440, 21.9 above 432 and 25.5 below 444, so 440 is the
    // closest standard, with a negative offset.
    EXPECT_NEAR(between.concert_pitch->standard_cents, cents_between(437.5, 440.0), 2.0);
    const std::string text = concert_pitch_text(between);
    // The text names the standard and the start of a negative offset, but must not claim the
    // recording is tuned to it.
    EXPECT_NE(text.find("): 440 tuning, -"), std::string::npos) << text;
    EXPECT_EQ(text.find("tuned to"), std::string::npos) << text;
}

TEST(RecordingAnalysis, ConcertPitchOfChordsWithVibratoFollowsAPitchShift) {
    ScratchDir dir;
    for (const int a4 : {432, 440, 444}) {
        SCOPED_TRACE("A4 = " + std::to_string(a4) + " Hz");
        const Sound music = testing::chords_on(a4, 12, unsigned(a4));
        const RecordingAnalysis analysis = analyze_recording(write(dir, "chords.wav", music), two_threads());
        ASSERT_TRUE(analysis.concert_pitch.has_value());
        EXPECT_NEAR(analysis.concert_pitch->a4_hz, a4, 0.5);
        // The same samples played faster or slower: every pitch moves alike.
        for (const double factor : {1.01, 0.98}) {
            SCOPED_TRACE("resampled by " + std::to_string(factor));
            // Only the rate in the file changes: a factor of 1.01 gives 44541 Hz, and the same
            // samples then sound about 17 cents higher.
            Sound shifted = music;
            shifted.rate = int(std::lround(44100 * factor));
            const RecordingAnalysis moved = analyze_recording(write(dir, "shifted.wav", shifted), two_threads());
            ASSERT_TRUE(moved.concert_pitch.has_value());
            // Uses the rate after rounding to a whole number, since that is the shift the file
            // really has.
            const double expected = analysis.concert_pitch->a4_hz * shifted.rate / 44100.0;
            // A4 is read against the nearest semitone: compare round the circle.
            const double cents = cents_between(moved.concert_pitch->a4_hz, expected);
            // For example, 432 * 0.98 is 423.36 Hz, some 67 cents below 440. Read against the next
            // semitone, the same notes give an A4 about 33 cents above 440; the two readings
            // differ by 100 cents, which this folds to 0.
            EXPECT_NEAR(cents - 100 * std::round(cents / 100), 0.0, 1.0);
        }
    }
}

// A gong struck three times: many inharmonic partials at random
// frequencies, each ringing on for seconds, some gliding down after the
// strike as a gong's do. They are held from frame to frame, and some fall
// near one offset by chance, but a partial that sounds on is one reading of
// the tuning, not one a frame: no concert pitch.
Sound struck_gong(unsigned seed) {
    // One seed gives one repeatable gong. The draws below are taken in a fixed order, so moving or
    // adding one changes the partials that follow.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    Sound sound{44100, 1, std::vector<double>(size_t(44100 * 20), 0.0)};
    for (int strike = 0; strike < 3; ++strike) {
        // Strikes fall at 0, 6.5 and 13 s. A decay time can reach 7 s, so partials of one strike
        // may still sound under the next.
        const size_t start = size_t(strike * 6.5 * 44100);
        for (int partial = 0; partial < 60; ++partial) {
            // Spreads the partials evenly in pitch, not in Hz, from 80 Hz up to 3200 Hz: a draw of
            // 0.5 gives about 506 Hz.
            const double freq = 80 * std::pow(40.0, uniform(random));
            const double decay_s = 1 + 6 * uniform(random);
            // Squaring the draw makes most partials weak and a few strong, and the divisor softens
            // high ones: at 500 Hz the level is halved.
            const double amplitude = 3000 * std::pow(uniform(random), 2) / (1 + freq / 500);
            // Odd seeds glide, even seeds hold their pitch, so the six gongs cover both kinds.
            const double glide = seed % 2 ? 0.02 * uniform(random) : 0.0;
            // Starts at i, whose real part is 0, so a partial begins without a jump that would
            // spread a click over the spectrum.
            std::complex<double> oscillator(0.0, 1.0);
            double level = amplitude;
            // Per-sample factor that brings the level down to 1/e after decay_s seconds.
            const double fall = std::exp(-1.0 / (decay_s * 44100));
            // Stops once the partial is far below one 16-bit step, which saves the work of adding
            // samples that would round away.
            for (size_t block = start; block < sound.samples.size() && level > 0.01; block += 256) {
                const double t = double(block - start) / 44100;
                // The frequency starts raised by the glide and settles with a time constant of 2
                // s: 1000 Hz with a glide of 0.02 starts at 1020 and is near 1007 after 2 s. It is
                // updated once per 256 samples, while the oscillator carries its phase across
                // blocks, so the steps make no clicks.
                const std::complex<double> turn =
                    std::polar(1.0, 2 * M_PI * freq * (1 + glide * std::exp(-t / 2)) / 44100);
                for (size_t i = block; i < std::min(block + 256, sound.samples.size()); ++i) {
                    oscillator *= turn;
                    sound.samples[i] += level * oscillator.real();
                    level *= fall;
                }
            }
        }
    }
    return sound;
}

TEST(RecordingAnalysis, AGongTellsNoConcertPitch) {
    ScratchDir dir;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("gong " + std::to_string(seed));
        const RecordingAnalysis analysis = analyze_recording(write(dir, "gong.wav", struck_gong(seed)), two_threads());
        EXPECT_FALSE(analysis.concert_pitch.has_value()) << concert_pitch_text(analysis);
    }
}

// Noise's peaks come and go: however many of them pass for partials, none
// is held, so no tuning and no steady tone is read from them. sox's noises,
// as a user makes them, with its fixed random numbers (-R).
TEST(RecordingAnalysis, NoiseTellsNoConcertPitchAndNoSteadyTone) {
    ScratchDir dir;
    const char* noises[] = {
        "-c 2 {} synth 30 brownnoise",
        "-c 2 {} synth 45 brownnoise vol 0.5",
        "-c 1 {} synth 30 brownnoise",
        "-c 2 {} synth 30 pinknoise",
        "-c 1 {} synth 30 whitenoise vol 0.5",
        "-c 1 {} synth 30 whitenoise sinc 420-460 vol 3",
        "-c 1 {} synth 30 whitenoise sinc 430-450 vol 5",
        "-c 1 {} synth 30 whitenoise bandpass 440 20h vol 2",
    };
    for (const std::string noise : noises) {
        SCOPED_TRACE(noise);
        const std::string path = (dir.path() / "noise.wav").string();
        // The sox program has to be on the path; -n gives it no input file, since synth makes the
        // sound.
        std::string command = "sox -R -q -n -r 44100 " + noise;
        // The quotes keep a scratch path with spaces as one shell argument.
        command.replace(command.find("{}"), 2, "'" + path + "'");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const RecordingAnalysis analysis = analyze_recording(path, two_threads());
        // The streamed value is evaluated only when the check fails, which is when the optional
        // holds a value; the same goes for tones[0] below.
        EXPECT_FALSE(analysis.concert_pitch.has_value()) << analysis.concert_pitch->a4_hz;
        EXPECT_TRUE(analysis.tones.empty()) << analysis.tones[0].freq_hz;
        const std::string why = concert_pitch_text(analysis);
        // Which reason applies depends on how many of a noise's peaks pass for partials, so both
        // are accepted, but not one that speaks of notes.
        EXPECT_TRUE(why == "no steady partials: only noise" || why == "too few steady partials to tell") << why;
    }
}

TEST(RecordingAnalysis, OneOrTwoTonesTellNoConcertPitch) {
    // The reasons are compared whole, so they also fix the one decimal and the word joining two
    // notes.
    const struct {
        std::vector<testing::Tone> tones;
        const char* why;
    } cases[] = {
        {{{440, 8000}}, "too few distinct notes: 440.0 Hz"},
        {{{440, 8000}, {528, 8000}}, "too few distinct notes: 440.0 and 528.0 Hz"},
        {{{528, 8000}, {741, 8000}}, "too few distinct notes: 528.0 and 741.0 Hz"},
        {{{432, 8000}, {963, 4000}}, "too few distinct notes: 432.0 and 963.0 Hz"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Sound sound = testing::tones(c.tones, 8.0);
        testing::add_noise(sound, 30, 2);
        const RecordingAnalysis analysis = analyze_recording(write(dir, "tones.wav", sound), two_threads());
        EXPECT_FALSE(analysis.concert_pitch.has_value()) << analysis.concert_pitch->a4_hz;
        // There are enough partials for an estimate, so what withholds the pitch is the number of
        // distinct notes and not a lack of data.
        EXPECT_GE(analysis.partials, ConcertPitchEstimator::MIN_PARTIALS);
        EXPECT_EQ(concert_pitch_text(analysis), c.why);
    }
}

}  // namespace
}  // namespace orvelune
