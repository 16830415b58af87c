/*
 * Turns detected peaks into a percentage per chakra, a balance score and readable flag lines.
 * Peaks are summed under the chakra name of their label, the sums become rounded percentages, and
 * the spread of those gives the score. The two early returns, for no peaks and for no energy,
 * leave the score at 0 with a single flag and print no debug lines.
 */
#include "core/review/energy_balance.h"

#include <algorithm>
#include <cmath>

#include "core/tones/named_band.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

const OrderedMap<std::string> CHAKRA_EFFECTS = {
    {"root", "Grounding and physical stability"},        {"sacral", "Emotional flow and creativity"},
    {"solar_plexus", "Empowerment and self-confidence"}, {"heart", "Love, healing, and connection"},
    {"throat", "Communication and authenticity"},        {"third_eye", "Insight, clarity, and intuition"},
    {"crown", "Spiritual connection and peace"},
};

namespace {

// Divides by the count, not count - 1, so a single value gives 0. The list must not be empty; the
// caller gets here only after some energy was found.
double population_std(const std::vector<double>& values) {
    double mean = 0.0;
    for (double v : values) mean += v;
    mean /= double(values.size());
    double squares = 0.0;
    for (double v : values) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / double(values.size()));
}

std::string chakra_flag(const std::string& name, double pct) {
    const std::string shown = title_case(name) + " is ";
    const std::string pct_text = format_fixed(pct, 1);
    // Both limits are exclusive: exactly 5 reads as low and exactly 40 as dominating.
    if (pct > 5 && pct < 40) return "\u2705 " + shown + "well-balanced (" + pct_text + "%)";
    if (pct <= 5) return "\U0001F7E7 " + shown + "unusually low (" + pct_text + "%).";
    return "\U0001F7E8 " + shown + "dominating (" + pct_text + "%).";
}

void write_debug_lines(const BalanceReport& report, std::ostream& out) {
    std::vector<std::string> shares, flags;
    for (const auto& [name, pct] : report.chakra_energies) shares.push_back(name + ": " + format_plain(pct));
    for (const std::string& flag : report.flags) flags.push_back('"' + flag + '"');
    out << "Chakra %: {" << join(shares, ", ") << "}\n"
        << "Balance score: " << format_plain(report.balance_score) << "\n"
        << "Flags: [" << join(flags, ", ") << "]" << std::endl;
}

}  // namespace

BalanceReport analyze_chakra_energy_balance(const std::vector<DetectedPeak>& peaks, bool debug, std::ostream& out) {
    BalanceReport report;
    if (peaks.empty()) {
        report.flags = {"\U0001F534 No peaks detected."};
        return report;
    }

    OrderedMap<double> energies;
    double total = 0.0;
    for (const DetectedPeak& peak : peaks) {
        // A peak whose label has no chakra name enters neither the sums nor the total, so the
        // percentages are shares of the named energy only.
        const std::optional<std::string> name = band_chakra(peak.label).name;
        if (!name) continue;
        energies[*name] += peak.mag;
        total += peak.mag;
    }
    if (total == 0.0) {
        report.chakra_energies = energies;
        report.flags = {"\U0001F534 No chakra energy detected."};
        return report;
    }

    std::vector<double> percentages;
    for (const auto& [name, energy] : energies) {
        const double pct = round_to_decimals(energy / total * 100, 2);
        report.chakra_energies[name] = pct;
        percentages.push_back(pct);
    }
    // Shares of 80 and 20 have mean 50 and spread 30, so the score is 1 - 30/40 = 0.25; a spread
    // of 40 or more gives 0.
    report.balance_score = round_to_decimals(1.0 - std::min(population_std(percentages) / 40.0, 1.0), 2);

    for (const auto& [name, pct] : report.chakra_energies) report.flags.push_back(chakra_flag(name, pct));
    if (report.balance_score < 0.5) {
        report.flags.push_back(
            "\U0001F53A Energy distribution is imbalanced. Consider grounding or focusing techniques.");
    }
    if (debug) write_debug_lines(report, out);
    return report;
}

}  // namespace orvelune
