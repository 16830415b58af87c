/*
 * Turns the detections of single frames into one judged, worded summary for each detected band.
 * band_evidence reads a frame's spectra per band, BandSummaries gathers that evidence frame by
 * frame, judge_bands then sets the verdicts from the tones and notes of the whole recording, and
 * verdict_text puts them into words. The row in CHAKRA_FREQUENCY_BANDS ties these stages together,
 * so it serves as index throughout. The caller carries the vector of loudest levels from frame to
 * frame, and it must see the same frames in the same order as BandSummaries.
 */
#include "core/tones/band_summary.h"

#include <algorithm>
#include <cmath>

#include "core/detection/alert_system.h"
#include "core/signal/bins.h"
#include "core/tones/named_band.h"
#include "core/tones/peak_estimate.h"
#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

// Reads one band's peak in one frame and raises `loudest` when this frame tops it. `scratch` is
// only working space for the median, passed in so that one buffer serves all bands of a frame.
BandFrameEvidence read_band(int row, const std::vector<double>& hann, size_t n, double bin_width,
                            std::vector<double>& scratch, double& loudest) {
    const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(row)];
    const BandWindow window = band_window(band);
    const long top = long(n / 2);
    // Both ends are clamped to 0 .. n/2, the bins `hann` holds, so a window reaching past the
    // spectrum can't index outside it.
    const long first = std::clamp(bin_at_or_above(window.low(), bin_width), 0L, top);
    const long last = std::clamp(bin_at_or_below(window.high(), bin_width), 0L, top);

    BandFrameEvidence evidence{row, 0, std::nullopt, 0.0, 0.0};
    const std::optional<PeakEstimate> refined = refine_hann_peak(hann, n, first, last, bin_width);
    if (!refined) return evidence;
    const long peak = nearest_bin(refined->freq, bin_width);
    evidence.peak_hz = refined->freq;
    evidence.level = hann[size_t(peak)];
    // Strictly louder, as in BandSummaries::add: a frame that merely equals the loudest isn't kept
    // there either, so its prominence can stay 0 without reaching a summary.
    if (evidence.level > loudest) {
        loudest = evidence.level;
        evidence.prominence_db = prominence_db(hann, peak, top, bin_width, scratch);
    }
    return evidence;
}

// "31.8 ¢ above 432 Hz", "0.0 ¢ from 528 Hz".
std::string offset_text(double cents, double named) {
    const std::string size = format_fixed(std::abs(cents), 1) + " \xC2\xA2 ";
    const std::string from = format_fewest_decimals(named) + " Hz";
    // Decided on the rounded value, so the words agree with the printed digits: 0.04 cents reads
    // "0.0 ¢ from", not "0.0 ¢ above".
    if (round_to_decimals(cents, 1) == 0.0) return size + "from " + from;
    return size + (cents > 0 ? "above " : "below ") + from;
}

}  // namespace

// A pointer difference, so `band` must point into CHAKRA_FREQUENCY_BANDS itself; a pointer to a
// copy of a row would give a meaningless index.
int band_row(const FrequencyBand* band) {
    return int(band - CHAKRA_FREQUENCY_BANDS.data());
}

BandLevels no_band_levels() {
    return BandLevels(CHAKRA_FREQUENCY_BANDS.size(), NO_BAND_LEVEL);
}

void band_evidence(const std::vector<BandPeak>& peaks, const FrameTransform& transform,
                   const std::vector<double>& hann_magnitudes, double bin_width, std::vector<BandFrameEvidence>& bands,
                   BandLevels& loudest) {
    bands.clear();
    std::vector<double> scratch;
    const size_t n = transform.size();
    const long top = long(n / 2);
    for (const BandPeak& peak : peaks) {
        const int row = band_row(peak.band);
        // Several peaks of a frame may fall in one band. The band's window is read once, at the
        // first of them; later ones only add to its detections and may still show sound of its
        // own.
        auto found = std::find_if(bands.begin(), bands.end(), [&](const auto& e) { return e.band == row; });
        if (found == bands.end()) {
            bands.push_back(read_band(row, hann_magnitudes, n, bin_width, scratch, loudest[size_t(row)]));
            // push_back may move the vector's elements, so the iterator is taken anew rather than
            // kept from the search.
            found = bands.end() - 1;
        }
        ++found->detections;
        // One detection with sound of its own is enough for the frame; the rest are only counted.
        if (found->own_sound) continue;
        const long bin = std::min(nearest_bin(peak.freq, bin_width), top);
        const double windowed = hann_magnitudes[size_t(bin)];
        double nearby = 0;
        // The range includes the bin itself. For a silent bin `nearby` is then at least 0 and not
        // below 10 * 0, so it doesn't pass as its own sound.
        for (long k = std::max(0L, bin - FLANK_BINS); k <= std::min(top, bin + FLANK_BINS); ++k) {
            nearby = std::max(nearby, hann_magnitudes[size_t(k)]);
        }
        // For example, an unwindowed magnitude of 100 with a windowed one of 50 passes the first
        // test (50 >= 5), but a windowed neighbour of 600 within four bins fails the second (600
        // >= 500): the bin is that neighbour's skirt.
        found->own_sound =
            windowed >= OWN_SOUND_RATIO * transform.magnitude(size_t(bin)) && nearby < FLANK_RATIO * windowed;
    }
}

BandSummaries::BandSummaries() : bands_(CHAKRA_FREQUENCY_BANDS.size()) {
    // Every row has a slot from the start, so add can index by row; the row is stored too, since
    // summaries() drops the undetected bands and positions no longer tell it.
    for (size_t row = 0; row < bands_.size(); ++row) bands_[row].summary.band = int(row);
}

void BandSummaries::add(int64_t frame, const std::vector<BandFrameEvidence>& evidence) {
    for (const BandFrameEvidence& seen : evidence) {
        Gathered& gathered = bands_[size_t(seen.band)];
        BandSummary& summary = gathered.summary;
        // A count of 0 means the band hasn't been seen yet, so this must come before the count is
        // raised below.
        if (summary.frames == 0) summary.first_frame = frame;
        summary.last_frame = frame;
        summary.detections += seen.detections;
        ++summary.frames;
        if (seen.own_sound) ++summary.own_sound_frames;
        // The first of equally loud frames wins. `strongest` starts below zero, so even a peak of
        // level 0 is taken when it is the first.
        if (seen.peak_hz && seen.level > gathered.strongest) {
            gathered.strongest = seen.level;
            summary.peak_hz = seen.peak_hz;
            summary.prominence_db = seen.prominence_db;
        }
    }
}

std::vector<BandSummary> BandSummaries::summaries() const {
    std::vector<BandSummary> detected;
    for (const Gathered& gathered : bands_) {
        if (gathered.summary.frames == 0) continue;
        BandSummary summary = gathered.summary;
        // The offset is worked out on the copy once the loudest peak is final. A band whose named
        // frequency isn't positive keeps `cents` absent, as no ratio to it exists.
        if (summary.peak_hz) {
            const double named = band_named_hz(CHAKRA_FREQUENCY_BANDS[size_t(summary.band)]);
            if (named > 0) summary.cents = cents_between(*summary.peak_hz, named);
        }
        detected.push_back(summary);
    }
    return detected;
}

BandVerdict tone_verdict(double cents) {
    // The limit itself counts as at frequency: 5.0 cents either way is at, 5.1 is off.
    return std::abs(cents) <= AT_FREQUENCY_CENTS ? BandVerdict::at_frequency : BandVerdict::off_frequency;
}

const char* verdict_word(BandVerdict verdict) {
    switch (verdict) {
        case BandVerdict::at_frequency:
            return "at frequency";
        case BandVerdict::off_frequency:
            return "off frequency";
        case BandVerdict::spill:
            return "spill";
        case BandVerdict::harmonic:
            return "harmonic";
        case BandVerdict::broadband:
            break;
    }
    return "broadband";
}

namespace {

// Whether `note` sounds while the band was detected.
bool sounds_during(const HeldNote& note, const BandSummary& summary) {
    return sounds_during_frames(note, summary.first_frame, summary.last_frame);
}

// The lowest partial of a held note sounding at the time whose swing (its
// vibrato, the wander around it and two bins of main lobe) reaches into the
// window from `low` to `high`.
std::optional<HarmonicOf> note_partial_reaching(const std::vector<HeldNote>& notes, const BandSummary& summary,
                                                double low, double high) {
    std::optional<HarmonicOf> found;
    for (const HeldNote& note : notes) {
        if (!sounds_during(note, summary)) continue;
        // The swing in cents as a frequency ratio: 50 cents give about 1.029, so a partial at 1000
        // Hz sweeps from about 972 to 1029 Hz before the main lobe is added.
        const double swing = std::exp2(partial_swing_cents(note) / 1200.0);
        // Once a partial is found, later notes are tried only below its multiple: after a 3rd
        // harmonic, only their 1st and 2nd. Of equal multiples the earlier note stays.
        for (int k = 1; k <= 16 && (found ? k < found->multiple : true); ++k) {
            const double partial = k * note.freq_hz;
            // Partials rise with k, so when one lies wholly above the window the higher ones do
            // too.
            if (partial / swing - 2 * BIN_WIDTH_HZ > high) break;
            if (partial * swing + 2 * BIN_WIDTH_HZ < low) continue;
            if (!found || k < found->multiple) found = HarmonicOf{note.freq_hz, k};
            break;
        }
    }
    return found;
}

}  // namespace

void judge_bands(std::vector<BandSummary>& bands, const std::vector<SteadyTone>& tones,
                 const std::vector<HeldNote>& notes, const std::vector<std::pair<SteadyTone, HarmonicOf>>& harmonics) {
    for (BandSummary& summary : bands) {
        const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(summary.band)];
        const double named = band_named_hz(band);
        // Everything a verdict sets is cleared first. The steps below read `harmonic` and
        // `spill_from_hz` to learn whether a step has decided, so values left from an earlier call
        // would cut the judging short.
        summary.verdict = BandVerdict::broadband;
        summary.tone_hz.reset();
        summary.tone_cents.reset();
        summary.spill_from_hz.reset();
        summary.spill_from_note = false;
        summary.harmonic.reset();
        summary.note.reset();
        // The steady tone or held note nearest the named frequency, the
        // tone on a tie.
        const auto consider = [&](double freq, const HeldNote* note) {
            if (!band_window_holds(band, freq)) return;
            const double cents = cents_between(freq, named);
            // An equal distance keeps the earlier candidate; tones are offered before notes, which
            // is what gives a tone the tie.
            if (summary.tone_cents && std::abs(cents) >= std::abs(*summary.tone_cents)) return;
            summary.tone_hz = freq;
            summary.tone_cents = cents;
            summary.note = note ? std::optional<HeldNote>(*note) : std::nullopt;
        };
        for (const SteadyTone& tone : tones) consider(tone.freq_hz, nullptr);
        for (const HeldNote& note : notes) consider(note.freq_hz, &note);
        if (summary.tone_cents) {
            summary.verdict = tone_verdict(*summary.tone_cents);
            continue;
        }
        const auto call_harmonic = [&](const HarmonicOf& harmonic) {
            summary.verdict = BandVerdict::harmonic;
            summary.harmonic = harmonic;
        };
        const auto call_spill = [&](double freq, bool from_note) {
            summary.verdict = BandVerdict::spill;
            summary.spill_from_hz = freq;
            summary.spill_from_note = from_note;
        };
        // A tone whose main lobe (two bins each way) reaches into the window:
        // a partial of another sound's first, then one of its own.
        const BandWindow window = band_window(band);
        const double centre = window.centre;
        // The window widened by two bins on both sides, measured from its centre. A tone inside
        // the window itself has already been settled above, so the spill found here comes from
        // outside it.
        const double reach_hz = window.reach + 2 * BIN_WIDTH_HZ;
        double nearest_partial = 0;
        for (const auto& [tone, harmonic] : harmonics) {
            const double off = std::abs(tone.freq_hz - centre);
            // `nearest_partial` means something only once a harmonic is set, so that is asked
            // first; of several partials the one nearest the centre stays.
            if (off > reach_hz || (summary.harmonic && off >= nearest_partial)) continue;
            nearest_partial = off;
            call_harmonic(harmonic);
        }
        if (summary.harmonic) continue;
        for (const SteadyTone& tone : tones) {
            if (std::abs(tone.freq_hz - centre) > reach_hz) continue;
            if (summary.spill_from_hz && std::abs(tone.freq_hz - centre) >= std::abs(*summary.spill_from_hz - centre)) {
                continue;
            }
            call_spill(tone.freq_hz, false);
        }
        if (summary.spill_from_hz) continue;
        if (const auto partial = note_partial_reaching(notes, summary, window.low(), window.high())) {
            // The first partial is the note itself, sweeping in from outside: spill. Higher ones
            // are named as harmonics.
            if (partial->multiple == 1) {
                call_spill(partial->fundamental_hz, true);
            } else {
                call_harmonic(*partial);
            }
            continue;
        }
        // With 40 frames, 4 showing sound of the band's own still allow spill, while 5 leave the
        // verdict at broadband.
        if (double(summary.own_sound_frames) > SPILL_OWN_SOUND_SHARE * double(summary.frames)) continue;
        double strongest = 0;
        for (const SteadyTone& tone : tones) {
            // Distance counts as at least 1 Hz, which keeps a tone on the named frequency from
            // dividing by zero. Amplitude 0.1 at 5 Hz (0.02) beats 0.5 at 50 Hz (0.01).
            const double reach = tone.amplitude / std::max(std::abs(tone.freq_hz - named), 1.0);
            if (reach <= strongest) continue;
            strongest = reach;
            call_spill(tone.freq_hz, false);
        }
        if (summary.spill_from_hz) continue;
        // Held notes are asked only when no tone spilled, and by distance alone; a band with none
        // sounding stays broadband.
        for (const HeldNote& note : notes) {
            if (!sounds_during(note, summary)) continue;
            if (summary.spill_from_hz && std::abs(note.freq_hz - named) >= std::abs(*summary.spill_from_hz - named)) {
                continue;
            }
            call_spill(note.freq_hz, true);
        }
    }
}

std::string tone_band_text(const ToneBand& band, const std::string& separator) {
    return CHAKRA_FREQUENCY_BANDS[size_t(band.band)].label + separator + verdict_word(tone_verdict(band.cents)) + " (" +
           cents_text(band.cents) + ")";
}

// The fields choose the wording, not the verdict alone. judge_bands fills at most one of spill,
// harmonic and tone, so the order of these tests matters only for summaries filled elsewhere.
std::string verdict_text(const BandSummary& band) {
    const std::string word = verdict_word(band.verdict);
    if (band.spill_from_hz) {
        return word + (band.spill_from_note ? " from the held note at " : " from the steady tone at ") +
               format_fixed(*band.spill_from_hz, 2) + " Hz";
    }
    if (band.harmonic) return word + ": the " + harmonic_text(*band.harmonic);
    if (!band.tone_hz || !band.tone_cents) return word + ": no steady tone, only sound passing through";
    const double named = band_named_hz(CHAKRA_FREQUENCY_BANDS[size_t(band.band)]);
    if (band.note) {
        return word + ": held note at " + format_fixed(*band.tone_hz, 2) + " Hz (" + vibrato_text(*band.note) + "), " +
               offset_text(*band.tone_cents, named);
    }
    return word + ": steady tone at " + format_fixed(*band.tone_hz, 2) + " Hz, " + offset_text(*band.tone_cents, named);
}

}  // namespace orvelune
