/*
 * Takes a tone the whole way from samples to the words shown for it. estimate_peak_near() reads
 * the exact frequency near a pointer, nearest_band_centre() finds the closest row of the band
 * table and the offset in cents, and peak_text() puts both into one line, with
 * format_fewest_decimals() for plain numbers. The stages are tested separately, each on inputs
 * with a known answer. Frames are built from seeded noise and sines, while the table and text
 * tests start from plain frequencies.
 */
#include "core/tones/peak_frequency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "core/detection/fft_processor.h"
#include "support/tones.h"
#include "test_text.h"

// The UTF-8 bytes of the two signs, as macros so that the compiler can join them with the label
// literals in the expected texts below.
#define MIDDLE_DOT "\xC2\xB7"  // U+00B7
#define CENT_SIGN "\xC2\xA2"   // U+00A2

namespace orvelune {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Sample rate over frame length, 44100 / 16384. It turns positions in bins into hertz and back.
constexpr double kLiveBinWidth = 2.691650390625;
constexpr int kLiveFrame = 16384;

// A sine of the given peak amplitude with white Gaussian noise 40 dB below it
// in power, rounded and clamped to 16 bits like a microphone frame.
std::vector<int16_t> noisy_sine(double freq, double amplitude, std::mt19937& random, int n = kLiveFrame,
                                double sample_rate = 44100.0) {
    // A random starting phase keeps the results from depending on where in its cycle the sine
    // begins.
    std::uniform_real_distribution<double> phase_of(0.0, 2 * kPi);
    // The noise scales with the tone, so the ratio is the same at every level: the deviation is
    // about 0.7 for an amplitude of 100 and about 212 for 30000.
    std::normal_distribution<double> noise(0.0, amplitude / std::sqrt(2.0) / 100.0);
    std::vector<double> samples = testing::tone_samples({{freq, amplitude, phase_of(random)}}, size_t(n), sample_rate);
    for (double& sample : samples) sample += noise(random);
    return testing::as_int16(samples);
}

// Mixes another sine into a finished frame, with a fixed phase, going through doubles so that the
// sum is clamped and does not wrap around.
void add_sine(std::vector<int16_t>& frame, double freq, double amplitude) {
    std::vector<double> samples(frame.begin(), frame.end());
    testing::add_tones(samples, {{freq, amplitude, 1.0}});
    frame = testing::as_int16(samples);
}

TEST(EstimatePeakNear, ReadsSinesFromOneHundredToOneThousandHertzWithinATenthOfAHertz) {
    const double bins[] = {38, 61, 99, 148, 196, 245, 297, 340, 370};
    const double positions[] = {0.0, 0.25, 0.5, 0.75};
    const double amplitudes[] = {100, 3000, 30000};
    std::vector<double> freqs = {100.0, 1000.0};
    for (const double bin : bins) {
        // Nine bins at four positions make 36 frequencies, and the two above bring them to 38.
        // Each is tried at three amplitudes.
        for (const double position : positions) freqs.push_back((bin + position) * kLiveBinWidth);
    }
    // One generator serves all the cases, so adding or moving a case changes the noise of those
    // after it.
    std::mt19937 random(20240611);
    for (const double freq : freqs) {
        for (const double amplitude : amplitudes) {
            SCOPED_TRACE(std::to_string(freq) + " Hz, amplitude " + std::to_string(amplitude));
            const std::vector<int16_t> frame = noisy_sine(freq, amplitude, random);
            const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq);
            ASSERT_TRUE(peak.has_value());
            EXPECT_LE(std::abs(peak->freq - freq), 0.1);
            // The tolerance is relative: 1 for an amplitude of 100 and 300 for 30000.
            EXPECT_NEAR(peak->amplitude, amplitude, 0.01 * amplitude);
        }
    }
}

TEST(EstimatePeakNear, HoldsWhereTheDetectionSpectrumClips) {
    std::mt19937 random(5);
    const double freq = 396.4;
    const std::vector<int16_t> frame = noisy_sine(freq, 30000, random);
    // The clipped spectrum is computed only to show that this frame really does reach the limit.
    // The estimate below is given the samples.
    const Spectrum detection = compute_fft(frame);
    const size_t bin = static_cast<size_t>(std::lround(freq / kLiveBinWidth));
    EXPECT_EQ(detection.magnitude[bin - 1], MAGNITUDE_CLIP);
    EXPECT_EQ(detection.magnitude[bin], MAGNITUDE_CLIP);
    EXPECT_EQ(detection.magnitude[bin + 1], MAGNITUDE_CLIP);

    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq);
    ASSERT_TRUE(peak.has_value());
    EXPECT_LE(std::abs(peak->freq - freq), 0.1);
}

TEST(EstimatePeakNear, PointerUpToFourBinsOffStillFindsThePeak) {
    std::mt19937 random(11);
    const double freq = 417.3;
    const std::vector<int16_t> frame = noisy_sine(freq, 5000, random);
    // These offsets are the reach callers may count on: a pointer as coarse as four bins, about
    // 10.8 Hz, still leads to the tone.
    for (const int off : {-4, -3, -2, -1, 1, 2, 3, 4}) {
        SCOPED_TRACE(std::to_string(off) + " bins off");
        const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq + off * kLiveBinWidth);
        ASSERT_TRUE(peak.has_value());
        EXPECT_LE(std::abs(peak->freq - freq), 0.1);
    }
}

TEST(EstimatePeakNear, PointerBeyondTheSearchRadiusDoesNotReachTheTone) {
    std::mt19937 random(12);
    const double freq = 417.3;
    const std::vector<int16_t> frame = noisy_sine(freq, 5000, random);
    // Nine bins put the pointer about 24.2 Hz above the tone.
    const double pointer = freq + 9 * kLiveBinWidth;
    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, pointer);
    // Both outcomes are allowed, an empty result or a faint peak in the noise. What may not come
    // back is the tone itself or a strong trace of it.
    if (peak) {
        EXPECT_GT(std::abs(peak->freq - freq), 4 * kLiveBinWidth);
        EXPECT_LT(peak->amplitude, 50.0);
    }
}

TEST(EstimatePeakNear, TwoTonesAreToldApartByWhereThePointerIs) {
    std::mt19937 random(3);
    const double loud = 150.3 * kLiveBinWidth;
    const double quiet = 170.6 * kLiveBinWidth;
    std::vector<int16_t> frame = noisy_sine(loud, 8000, random);
    add_sine(frame, quiet, 2000);

    // The pointers lie 1 Hz off, each towards the other tone, and must still lead to the nearer
    // one.
    const std::optional<PeakEstimate> at_loud = estimate_peak_near(frame, loud + 1.0);
    const std::optional<PeakEstimate> at_quiet = estimate_peak_near(frame, quiet - 1.0);
    ASSERT_TRUE(at_loud.has_value());
    ASSERT_TRUE(at_quiet.has_value());
    EXPECT_LE(std::abs(at_loud->freq - loud), 0.1);
    EXPECT_LE(std::abs(at_quiet->freq - quiet), 0.1);
    EXPECT_NEAR(at_loud->amplitude, 8000, 80);
    EXPECT_NEAR(at_quiet->amplitude, 2000, 20);
}

TEST(EstimatePeakNear, OtherLengthsRatesAndDoubleFrames) {
    std::mt19937 random(8);
    const double freq = 1000.37;
    // Length and rate both differ from the live frame. The rate must be passed to the estimate as
    // well, since a frame does not carry it.
    const std::vector<int16_t> frame = noisy_sine(freq, 3000, random, 4096, 48000.0);
    const std::optional<PeakEstimate> peak = estimate_peak_near(frame, freq, 48000.0);
    ASSERT_TRUE(peak.has_value());
    EXPECT_LE(std::abs(peak->freq - freq), 0.1);

    const std::optional<PeakEstimate> from_double =
        estimate_peak_near(std::vector<double>(frame.begin(), frame.end()), freq, 48000.0);
    ASSERT_TRUE(from_double.has_value());
    // Compared without a tolerance: the same samples held as doubles have to take the same path.
    EXPECT_EQ(from_double->freq, peak->freq);
    EXPECT_EQ(from_double->amplitude, peak->amplitude);
}

TEST(EstimatePeakNear, SilenceHasNoPeak) {
    // With no energy there is nothing to measure, and the answer is an empty optional and not a
    // peak of amplitude 0. This holds for both sample types.
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>(kLiveFrame, 0), 528.0).has_value());
    EXPECT_FALSE(estimate_peak_near(std::vector<double>(kLiveFrame, 0.0), 528.0).has_value());
}

TEST(EstimatePeakNear, ConstantFrameHasNoPeakAwayFromZero) {
    // Only a peak near the pointer counts. The strong component at 0 Hz must not be returned for
    // 500 Hz.
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>(kLiveFrame, 1000), 500.0).has_value());
}

TEST(EstimatePeakNear, PointerOutsideTheSpectrumOrFramesTooShortHaveNoPeak) {
    std::mt19937 random(1);
    const std::vector<int16_t> frame = noisy_sine(528.0, 3000, random);
    EXPECT_FALSE(estimate_peak_near(frame, -1.0).has_value());
    EXPECT_FALSE(estimate_peak_near(frame, 22050.5).has_value());
    // NaN and infinity must be turned away before they are made into a bin number, as converting
    // them to an integer is undefined.
    EXPECT_FALSE(estimate_peak_near(frame, std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(estimate_peak_near(frame, std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>{}, 528.0).has_value());
    EXPECT_FALSE(estimate_peak_near(std::vector<int16_t>{5, -5, 5}, 0.0).has_value());
}

// --- nearest band centre ----------------------------------------------------

TEST(NearestBandCentre, CentsAreAboveOrBelowTheCentre) {
    const std::optional<BandCentreOffset> above = nearest_band_centre(440.0);
    ASSERT_TRUE(above.has_value());
    EXPECT_EQ(above->band->label, HEART_LABEL);
    EXPECT_EQ(above->centre, 432.0);
    // Positive above the centre, negative below it: 1200 * log2(440 / 432) = 31.7667, and 430 Hz
    // gives -8.0336.
    EXPECT_NEAR(above->cents, 31.7667, 1e-4);

    const std::optional<BandCentreOffset> below = nearest_band_centre(430.0);
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->band->label, HEART_LABEL);
    EXPECT_NEAR(below->cents, -8.0336, 1e-4);

    const std::optional<BandCentreOffset> octave = nearest_band_centre(2 * 1111.0);
    ASSERT_TRUE(octave.has_value());
    // There is no upper limit on the distance, so a whole octave above the centre is still
    // reported.
    EXPECT_NEAR(octave->cents, 1200.0, 1e-9);
}

TEST(NearestBandCentre, CentreIsTheFrequencyTheLabelNamesOrTheMiddleOfTheRow) {
    const std::optional<BandCentreOffset> solar = nearest_band_centre(528.31);  // its row is 517 to 529
    ASSERT_TRUE(solar.has_value());
    EXPECT_EQ(solar->band->label, SOLAR_LABEL);
    // The row's own middle is (517 + 529) / 2 = 523 Hz. The label's 528 takes its place, and the
    // offset is about 1 cent.
    EXPECT_EQ(solar->centre, 528.0);
    EXPECT_NEAR(solar->cents, 1.0162, 1e-4);
    EXPECT_EQ(band_centre({134.1, 138.1, "136.1 Hz - OM (C#3) 3rd Eye (6th)", "violet"}), 136.1);
    EXPECT_EQ(band_centre({4, 8, "Theta", "lightgreen"}), 6.0);
    // No number in this label, so the middle of 18 and 20 is used.
    EXPECT_EQ(band_centre({18, 20, "Fear/Infrasound", "darkred"}), 19.0);
    // The unit may follow the number directly.
    EXPECT_EQ(band_centre({10, 20, "15Hz without a space", "red"}), 15.0);
}

TEST(NearestBandCentre, OverlappingRowsGoToTheNearerCentreAndTiesToTheEarlierRow) {
    const std::optional<BandCentreOffset> overlap = nearest_band_centre(760.0);
    ASSERT_TRUE(overlap.has_value());
    // 760 Hz is 17 Hz below 777 Hz, the centre this row's label names.
    EXPECT_EQ(overlap->band->label, "777 Hz - Positive Energy Flow");

    // Halfway between 432 and 528 Hz, 48 Hz from each. The comparison has to keep the row found
    // first when a later one is only as near.
    const std::optional<BandCentreOffset> tie = nearest_band_centre((432.0 + 528.0) / 2);
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(tie->band->label, HEART_LABEL);
}

TEST(NearestBandCentre, NoCentreForNonPositiveFrequenciesOrAnEmptyTable) {
    EXPECT_FALSE(nearest_band_centre(0.0).has_value());
    EXPECT_FALSE(nearest_band_centre(-528.0).has_value());
    EXPECT_FALSE(nearest_band_centre(std::numeric_limits<double>::quiet_NaN()).has_value());
    // An empty table passed in place of the default leaves no row to choose, even for a frequency
    // that would otherwise match exactly.
    EXPECT_FALSE(nearest_band_centre(528.0, {}).has_value());
}

TEST(FormatFewestDecimals, ShowsCentresWithoutTrailingZeros) {
    EXPECT_EQ(format_fewest_decimals(528.0), "528");
    // The sum may miss 136.1 by a rounding error in the last bits. Limiting the decimals before
    // the zeros are dropped hides it.
    EXPECT_EQ(format_fewest_decimals((134.1 + 138.1) / 2), "136.1");
    EXPECT_EQ(format_fewest_decimals((0.1 + 3.9) / 2), "2");
    EXPECT_EQ(format_fewest_decimals(0.25), "0.25");
    // Six decimals at most unless the second argument gives another limit.
    EXPECT_EQ(format_fewest_decimals(1.0 / 3), "0.333333");
    EXPECT_EQ(format_fewest_decimals(1.0 / 3, 2), "0.33");
}

// --- peak text --------------------------------------------------------------

TEST(PeakText, ExactTexts) {
    // A frequency and the whole line expected for it.
    struct Case {
        double freq;
        const char* text;
    };
    // The frequency has two decimals and the offset one, always with a sign. An offset that rounds
    // to zero reads +0.0, as at 395.99 Hz. A label that names no frequency is put in brackets
    // after its centre: Theta runs from 4 to 8 Hz, so 6.5 Hz is 138.6 cents from 6 Hz.
    const Case cases[] = {
        {430.0, "Peak 430.00 Hz " MIDDLE_DOT " -8.0 " CENT_SIGN " from " HEART_LABEL},
        {440.0, "Peak 440.00 Hz " MIDDLE_DOT " +31.8 " CENT_SIGN " from " HEART_LABEL},
        {395.99, "Peak 395.99 Hz " MIDDLE_DOT " +0.0 " CENT_SIGN " from " ROOT_LABEL},
        {141.0, "Peak 141.00 Hz " MIDDLE_DOT " +61.2 " CENT_SIGN " from " THIRD_EYE_LABEL},
        {528.31, "Peak 528.31 Hz " MIDDLE_DOT " +1.0 " CENT_SIGN " from " SOLAR_LABEL},
        {527.69, "Peak 527.69 Hz " MIDDLE_DOT " -1.0 " CENT_SIGN " from " SOLAR_LABEL},
        {6.5, "Peak 6.50 Hz " MIDDLE_DOT " +138.6 " CENT_SIGN " from 6 Hz (Theta)"},
        {650.0, "Peak 650.00 Hz " MIDDLE_DOT " -42.1 " CENT_SIGN " from 666 Hz (symbolic)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(peak_text(c.freq), c.text);
    }
}

TEST(PeakText, NoBandLeavesTheFrequencyAlone) {
    // Without a table there is no offset to give, and the separator goes with it.
    EXPECT_EQ(peak_text(528.31, {}), "Peak 528.31 Hz");
}

}  // namespace
}  // namespace orvelune
