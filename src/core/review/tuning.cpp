/*
 * Judges from a magnitude spectrum whether its energy favours 432 Hz or 440 Hz. detect_tuning sums
 * the magnitudes in a window around each target and relates them to the total; judge_tuning takes
 * the two shares, measures the stronger candidate's peak against the median background in the same
 * window, and has classify_tuning turn these figures into a confidence and a message.
 * apply_tuning_verdict then copies the result into a balance report. The frequencies are expected
 * in ascending order, because the bin width is taken from neighbouring differences.
 */
#include "core/review/tuning.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <tuple>

#include "core/review/review_helpers.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

// Mean of the two middle values for an even count; `values` must not be empty.
double median(std::vector<double> values) {
    const size_t middle = values.size() / 2;
    // Puts the middle value in its sorted place with nothing larger before it, which is cheaper
    // than a full sort.
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    const double upper = values[middle];
    if (values.size() % 2) return upper;
    // The lower middle value is the largest of the front part. For 1, 9, 3, 5 the upper is 5 and
    // the lower 3, giving 4.
    const double lower = *std::max_element(values.begin(), values.begin() + middle);
    return (lower + upper) / 2;
}

std::string shape_text(size_t n) {
    return "(" + std::to_string(n) + ",)";
}

// The median keeps a few wide gaps, such as those left by dropped non-finite bins, from distorting
// the bin width. With fewer than two frequencies there is no spacing and the fallback is returned.
double median_spacing(const std::vector<double>& finite_freqs, double fallback) {
    std::vector<double> spacings;
    for (size_t i = 1; i < finite_freqs.size(); ++i) {
        const double spacing = finite_freqs[i] - finite_freqs[i - 1];
        if (std::isfinite(spacing)) spacings.push_back(spacing);
    }
    return spacings.empty() ? fallback : median(std::move(spacings));
}

void write_summary(const TuningInfo& info, std::ostream& out) {
    std::vector<std::string> targets;
    for (const auto& [name, target] : info.targets) {
        targets.push_back(name + ": {energy: " + format_plain(target.energy) +
                          ", pct_of_total: " + format_plain(target.pct_of_total) + ", window: (" +
                          format_plain(target.window.first) + ", " + format_plain(target.window.second) + ")}");
    }
    out << "Tuning detection summary: {targets: {" << join(targets, ", ")
        << "}, detected: " << info.detected.value_or("None") << ", bin_width: " << format_plain(info.bin_width)
        << ", used_tolerance: " << format_plain(info.used_tolerance)
        << ", min_pct_for_detection: " << format_plain(info.min_pct_for_detection)
        << ", total_energy: " << format_plain(info.total_energy) << "}" << std::endl;
}

}  // namespace

// These names are the keys of info.targets, and judge_tuning looks up "432Hz" and "440Hz"
// literally, so the format must stay in step with it. Targets that round to the same whole number
// share one key, and the later one replaces the earlier.
std::string tuning_target_name(double target) {
    return format_fixed(std::nearbyint(target) + 0.0, 0) + "Hz";  // + 0.0 turns -0 into 0
}

TuningInfo detect_tuning(const std::vector<double>& frequencies, const std::vector<double>& amplitudes,
                         const std::vector<double>& targets, double tolerance_hz, double min_pct_for_detection,
                         bool debug, std::ostream& out) {
    if (frequencies.size() != amplitudes.size()) {
        throw std::invalid_argument("frequencies and amplitudes must have same shape: " +
                                    shape_text(frequencies.size()) + " != " + shape_text(amplitudes.size()));
    }
    TuningInfo info;
    info.used_tolerance = tolerance_hz;
    info.min_pct_for_detection = min_pct_for_detection;
    // An empty spectrum returns without target entries, which judge_tuning reads as shares of 0.
    if (frequencies.empty()) return info;

    std::vector<double> finite_freqs, their_amplitudes;
    for (size_t i = 0; i < frequencies.size(); ++i) {
        if (!std::isfinite(frequencies[i])) continue;
        finite_freqs.push_back(frequencies[i]);
        // A bad amplitude counts as 0 but its bin is kept, so the spacing is unaffected. A bad
        // frequency drops the whole bin, including its share of the total.
        their_amplitudes.push_back(std::isfinite(amplitudes[i]) ? amplitudes[i] : 0.0);
        info.total_energy += their_amplitudes.back();
    }
    info.bin_width = median_spacing(finite_freqs, tolerance_hz);
    // Widens the window to at least half a bin so that on an even grid it reaches the nearest bin.
    // With bins at 430.5 and 434.5 and a tolerance of 1, the window 431 to 433 would hold none;
    // widened to 2, it runs from 430 to 434 and catches 430.5.
    info.used_tolerance = std::max(tolerance_hz, info.bin_width / 2);

    for (const double target : targets) {
        TuningTarget entry;
        entry.window = {target - info.used_tolerance, target + info.used_tolerance};
        for (size_t i = 0; i < finite_freqs.size(); ++i) {
            // Both ends are inclusive, and a bin counts for every target whose window holds it, so
            // with wide bins the shares can overlap.
            if (finite_freqs[i] >= entry.window.first && finite_freqs[i] <= entry.window.second) {
                entry.energy += their_amplitudes[i];
            }
        }
        // A total of zero gives a share of 0 instead of a division by zero.
        entry.pct_of_total = info.total_energy > 0 ? entry.energy / info.total_energy * 100 : 0.0;
        const std::string name = tuning_target_name(target);
        info.targets[name] = entry;
        if (debug) {
            out << "[tuning] " << name << " window " << format_fixed(entry.window.first, 3) << "-"
                << format_fixed(entry.window.second, 3) << " Hz -> energy=" << format_fixed(entry.energy, 6)
                << ", pct=" << format_fixed(entry.pct_of_total, 4) << "%" << std::endl;
        }
    }

    const OrderedMap<TuningTarget>::Entry* best = nullptr;
    for (const auto& entry : info.targets) {
        // The strict comparison leaves a tie with the earlier entry.
        if (!best || entry.second.pct_of_total > best->second.pct_of_total) best = &entry;
    }
    // The strongest target still has to reach the minimum share; below it, detected stays absent.
    if (best && best->second.pct_of_total >= min_pct_for_detection) info.detected = best->first;
    if (debug) write_summary(info, out);
    return info;
}

// Indexes mags by the positions of freqs, so mags must be at least as long. judge_tuning ensures
// this by calling detect_tuning first, which throws on unequal lengths.
std::pair<std::optional<double>, double> _compute_peak_snr_db(const std::vector<double>& freqs,
                                                              const std::vector<double>& mags, double low,
                                                              double high) {
    bool window_empty = true;
    // NaN marks that no usable magnitude has been seen yet. It is also what comes back as the peak
    // if the window has bins but their magnitudes are all NaN.
    double peak = std::nan("");
    for (size_t i = 0; i < freqs.size(); ++i) {
        if (!std::isfinite(freqs[i]) || freqs[i] < low || freqs[i] > high) continue;
        window_empty = false;
        if (!std::isnan(mags[i]) && (std::isnan(peak) || mags[i] > peak)) peak = mags[i];
    }
    if (window_empty) return {std::nullopt, 0.0};

    // The background is taken from the whole spectrum, window included; as a median it is hardly
    // moved by a few strong peaks.
    std::vector<double> finite_mags;
    std::copy_if(mags.begin(), mags.end(), std::back_inserter(finite_mags), [](double m) { return std::isfinite(m); });
    const double background = finite_mags.empty() ? 0.0 : median(std::move(finite_mags));
    if (!(background > 0)) return {std::nullopt, peak};
    // A peak 100 times the background gives 20 dB. The tiny offsets keep the logarithm finite when
    // the peak is 0.
    return {10 * std::log10((peak + 1e-12) / (background + 1e-12)), peak};
}

namespace {

struct Candidate {
    const char* name;
    double center;
};

// A tie goes to 440 Hz.
Candidate dominant_candidate(double pct432, double pct440) {
    return pct432 > pct440 ? Candidate{"432Hz", 432.0} : Candidate{"440Hz", 440.0};
}

}  // namespace

// Weighs two measures: the stronger candidate's share of all energy, and its share of the two
// candidates alone. Shares of 3 and 1 normalise to 75 and 25, so the absolute measure is 3 and the
// relative one 75.
std::pair<std::string, std::string> classify_tuning(double pct432, double pct440, std::optional<double> snr_db) {
    const double sum = pct432 + pct440;
    // Written as a negation so that a NaN sum also ends here, before the divisions.
    if (!(sum > 0)) return {"none", "No measurable energy at 432 Hz or 440 Hz."};

    const double norm432 = pct432 / sum * 100;
    const double norm440 = pct440 / sum * 100;
    const std::string dominant = dominant_candidate(pct432, pct440).name;
    const double dpct = std::max(pct432, pct440);
    const double dnorm = std::max(norm432, norm440);
    // An absent SNR does not block high confidence; only a measured one below the minimum does.
    const bool snr_ok = !snr_db || *snr_db >= SNR_DB_MIN;

    if (dpct >= ABS_MIN_PCT && dnorm >= REL_MIN_PCT && snr_ok) {
        return {"high", "Confident match: " + dominant + " \u2014 " + format_fixed(dpct, 2) + "% of total energy (" +
                            format_fixed(dnorm, 0) + "% vs other candidate)."};
    }
    // Also catches a match that met both share limits for high but fell short on SNR, as the SNR
    // is not tested again here.
    if (dpct >= ABS_MIN_PCT && dnorm >= 0.6 * REL_MIN_PCT) {
        return {"medium", "Likely " + dominant + " (" + format_fixed(dpct, 2) + "% of total energy, " +
                              format_fixed(dnorm, 0) + "% relative between candidates)."};
    }
    return {"low", "Low confidence on tuning: " + format_fixed(norm432, 0) + "% vs " + format_fixed(norm440, 0) +
                       "% between 432Hz and 440Hz (432Hz: " + format_fixed(pct432, 2) +
                       "% of total energy, 440Hz: " + format_fixed(pct440, 2) +
                       "% of total energy). Likely in some other tuning unless one candidate grows above the "
                       "threshold."};
}

TuningVerdict judge_tuning(const std::vector<double>& freqs, const std::vector<double>& mags) {
    // Runs first because its length check protects the SNR step, and its used_tolerance sets the
    // window there.
    const TuningInfo info = detect_tuning(freqs, mags);
    const auto share = [&](const char* name) {
        const TuningTarget* target = info.targets.find(name);
        return target ? target->pct_of_total : 0.0;
    };
    const double pct432 = share("432Hz");
    const double pct440 = share("440Hz");

    // With both shares at 0 the tie rule picks 440 Hz, so the SNR window is still defined.
    const double center = dominant_candidate(pct432, pct440).center;
    TuningVerdict verdict;
    // Reuses the possibly widened tolerance, so the SNR looks at the same bins as the energy
    // share.
    verdict.snr_info.window = {center - info.used_tolerance, center + info.used_tolerance};
    std::tie(verdict.snr_info.snr_db, verdict.snr_info.peak_amp) =
        _compute_peak_snr_db(freqs, mags, verdict.snr_info.window.first, verdict.snr_info.window.second);
    std::tie(verdict.confidence, verdict.message) = classify_tuning(pct432, pct440, verdict.snr_info.snr_db);
    return verdict;
}

void apply_tuning_verdict(const TuningVerdict& verdict, BalanceReport& report) {
    // Goes in front of the existing flags, which makes the tuning message the first observation in
    // the review.
    report.flags.insert(report.flags.begin(), "\U0001F3B5 " + verdict.message);
    report.tuning_message = verdict.message;
    report.tuning_confidence = verdict.confidence;
    report.tuning_snr_info = verdict.snr_info;
}

}  // namespace orvelune
