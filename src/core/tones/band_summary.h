#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "core/signal/frame_transform.h"
#include "core/tones/held_notes.h"
#include "core/tones/steady_tones.h"

namespace orvelune {

// What one frame shows of one detected band.
struct BandFrameEvidence {
    int band;  // row of CHAKRA_FREQUENCY_BANDS
    int detections;
    // Its strongest local maximum in the band's matching window, between
    // bins, with the Hann magnitude of its bin (how strongly the frame holds
    // it, unclipped) and how far that stands above the level around it.
    // Absent when the window holds only a flank. The prominence is measured
    // only where the level tops the band's loudest so far (see below).
    std::optional<double> peak_hz;
    double level;
    double prominence_db;
    // Whether the windowed spectrum holds sound of the band's own at one of
    // its detections. The detector reads the unwindowed spectrum, where a
    // loud tone spreads far; the window keeps that spill off other bins.
    bool own_sound = false;
};

// At a detection's bin the Hann-windowed magnitude of sound that is really
// there is about half the unwindowed one (a little more for noise); a loud
// tone's spill four bins or more away keeps below a thirtieth of it. Nearer
// a loud tone its window's skirt is left: a bin is its own sound only when
// no peak within FLANK_BINS stands FLANK_RATIO times above it.
inline constexpr double OWN_SOUND_RATIO = 0.05;
inline constexpr long FLANK_BINS = 4;
inline constexpr double FLANK_RATIO = 10.0;
// A band is spill when at most this share of its frames show sound of its
// own: a tone that starts or stops at once sounds in every band for a frame.
inline constexpr double SPILL_OWN_SOUND_SHARE = 0.1;

// The row of CHAKRA_FREQUENCY_BANDS that `band` points to.
int band_row(const FrequencyBand* band);

// Per band among `peaks` (found in CHAKRA_FREQUENCY_BANDS), in order of first
// appearance: read in the frame's Hann-windowed magnitudes (bins 0 .. n/2 of
// `transform`'s frame, as far as the bands reach) within the band's matching
// window, and at its detections against the unwindowed ones.
//
// A band's summary keeps the prominence of its loudest frame, the first of
// equals, alone. `loudest` holds each row's loudest level in earlier frames
// (NO_BAND_LEVEL for none) and is raised here; a frame no louder than
// one before it can't become the loudest, so its prominence, a median of
// the bins around, is left at 0.
inline constexpr double NO_BAND_LEVEL = -1;
using BandLevels = std::vector<double>;
BandLevels no_band_levels();
void band_evidence(const std::vector<BandPeak>& peaks, const FrameTransform& transform,
                   const std::vector<double>& hann_magnitudes, double bin_width,
                   std::vector<BandFrameEvidence>& evidence, BandLevels& loudest);

// What the steady tones say of a detected band.
enum class BandVerdict {
    at_frequency,   // a steady tone or held note within AT_FREQUENCY_CENTS of the named frequency
    off_frequency,  // a steady tone or held note in the matching window, farther off
    broadband,      // no steady tone: loud sound passed through the band
    spill,          // no sound of its own: a louder steady tone or held note elsewhere spilled into it
    harmonic,       // a partial of a held note or of a lower steady tone: that note's sound
};
inline constexpr double AT_FREQUENCY_CENTS = 5.0;

// A steady tone `cents` from a band's named frequency: at or off frequency.
BandVerdict tone_verdict(double cents);

// "at frequency", "off frequency", "broadband", "spill", "harmonic".
const char* verdict_word(BandVerdict verdict);

// A tone's band and how it stands there, parts joined by `separator`:
// "528 Hz – Solar Plexus Chakra (3rd) · at frequency (-0.6 ¢)".
std::string tone_band_text(const ToneBand& band, const std::string& separator);

struct BandSummary {
    int band;
    long detections = 0;
    long frames = 0;
    long own_sound_frames = 0;  // frames whose detections show sound of the band's own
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
    // Where the verdict rests on a held note rather than a steady tone:
    // that note (tone_hz is its centre).
    std::optional<HeldNote> note;
    // For spill: the steady tone or held note whose sound reaches the band
    // most strongly.
    std::optional<double> spill_from_hz;
    bool spill_from_note = false;
    // For harmonic: the note or tone whose partial sounds in the band.
    std::optional<HarmonicOf> harmonic;
};

// Each band's verdict from every steady tone and held note of the recording:
// the one nearest the named frequency in cents among those in the band's
// matching window. A band without one is, in this order:
// - harmonic where one of `harmonics` (steady tones that are partials of a
//   note or a lower tone) lies in its window;
// - spill from a steady tone just outside its window, whose main lobe
//   reaches into it;
// - spill from a held note sounding at the time whose vibrato (and main lobe)
//   sweeps into the window, or harmonic where one of the note's partials
//   does, the lowest partial first;
// - when its detections showed sound of its own in at most
//   SPILL_OWN_SOUND_SHARE of its frames, spill from the steady tone that
//   reaches it most strongly (the largest amplitude over distance, as the
//   unwindowed spectrum's spill falls), or without one from the nearest held
//   note sounding at the time.
void judge_bands(std::vector<BandSummary>& bands, const std::vector<SteadyTone>& tones,
                 const std::vector<HeldNote>& notes = {},
                 const std::vector<std::pair<SteadyTone, HarmonicOf>>& harmonics = {});

// "at frequency: steady tone at 528.00 Hz, +0.1 ¢ from 528 Hz",
// "off frequency: steady tone at 440.00 Hz, 31.8 ¢ above 432 Hz",
// "at frequency: held note at 527.80 Hz (vibrato ±40 ¢ at 5.8 Hz), 0.6 ¢ below 528 Hz",
// "broadband: no steady tone, only sound passing through",
// "spill from the steady tone at 432.00 Hz",
// "spill from the held note at 527.80 Hz",
// "harmonic: the 2nd harmonic of 527.8 Hz".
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
        double strongest = NO_BAND_LEVEL;
    };
    std::vector<Gathered> bands_;
};

}  // namespace orvelune
