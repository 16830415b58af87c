/*
 * Turns the text of band labels into numbers and keys: the frequency a label names and the chakra
 * it speaks of. Two parsers do the reading, and a cache built on first use keeps their results for
 * the built-in table, indexed by row. Lookups try that cache first and parse any other band or
 * label afresh, so both ways follow one rule. The nearest-band search builds on the same named
 * frequencies.
 */
#include "core/tones/named_band.h"

#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core/detection/alert_system.h"
#include "core/tones/pitch.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

double named_in_label(const FrequencyBand& band) {
    // Digits read by hand: the C library's parsing follows the user's locale.
    const std::string& label = band.label;
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    size_t at = 0;
    // The cast matters because isdigit is undefined for negative values, which the bytes of a
    // UTF-8 dash can be where char is signed.
    for (; at < label.size() && std::isdigit(static_cast<unsigned char>(label[at])); ++at) {
        whole = whole * 10 + (label[at] - '0');
    }
    const size_t digits = at;
    if (at < label.size() && label[at] == '.') {
        for (++at; at < label.size() && std::isdigit(static_cast<unsigned char>(label[at])); ++at) {
            fraction = fraction * 10 + (label[at] - '0');
            scale *= 10;
        }
    }
    // For "136.1 Hz", whole is 136, fraction 1 and scale 10, which gives 136.1. A label without
    // leading digits, or with no " Hz" right after the number, falls back to the window's centre.
    if (digits > 0 && label.compare(at, 3, " Hz") == 0) return whole + fraction / scale;
    return band_window(band).centre;
}

BandChakra chakra_in_label(const std::string& label) {
    BandChakra chakra;
    // Set before the "Chakra" test, so that a label without that word still gets its key; a key
    // set here is not replaced below.
    if (label.find("3rd Eye") != std::string::npos) chakra.effect_key = "third_eye";
    if (label.find("Chakra") == std::string::npos) return chakra;
    static const std::string en_dash = "\u2013";
    const size_t dash = label.rfind(en_dash);
    const std::string after_dash = dash == std::string::npos ? label : label.substr(dash + en_dash.size());
    std::istringstream words(to_lower(after_dash));
    std::string first_word;
    if (!(words >> first_word)) return chakra;
    chakra.name = first_word;
    if (chakra.effect_key.empty()) chakra.effect_key = first_word == "solar" ? "solar_plexus" : first_word;
    return chakra;
}

// What the table's rows' labels say, read once.
struct TableRows {
    std::unordered_map<std::string, size_t> by_label;
    std::vector<double> named_hz;
    std::vector<BandChakra> chakras;
};

const TableRows& table_rows() {
    // Built once, at the first call, so the table must be filled by then; later changes to it
    // would not be seen.
    static const TableRows rows = [] {
        TableRows read;
        for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
            const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[row];
            // emplace keeps the first row when two share a label.
            read.by_label.emplace(band.label, row);
            read.named_hz.push_back(named_in_label(band));
            read.chakras.push_back(chakra_in_label(band.label));
        }
        return read;
    }();
    return rows;
}

}  // namespace

double band_named_hz(const FrequencyBand& band) {
    const FrequencyBand* const first = CHAKRA_FREQUENCY_BANDS.data();
    // Rows are recognised by address, so a copy of a row is parsed again.
    if (&band >= first && &band < first + CHAKRA_FREQUENCY_BANDS.size()) {
        return table_rows().named_hz[size_t(&band - first)];
    }
    return named_in_label(band);
}

bool label_begins_with_named_hz(const FrequencyBand& band) {
    const std::string named = format_fewest_decimals(band_named_hz(band)) + " Hz";
    return band.label.compare(0, named.size(), named) == 0;
}

std::optional<NamedBandOffset> nearest_named_band(double freq, const std::vector<FrequencyBand>& bands) {
    if (!std::isfinite(freq) || freq <= 0) return std::nullopt;
    std::optional<NamedBandOffset> nearest;
    for (const FrequencyBand& band : bands) {
        const double named = band_named_hz(band);
        if (!(named > 0)) continue;
        // Nearness is in hertz, not cents: 145 Hz goes to 100 rather than 200, though 200 is
        // closer in cents.
        if (!nearest || std::abs(freq - named) < std::abs(freq - nearest->named_hz)) {
            // The result points into `bands`, which must outlive it.
            nearest = NamedBandOffset{&band, named, 0.0};
        }
    }
    if (nearest) nearest->cents = cents_between(freq, nearest->named_hz);
    return nearest;
}

std::optional<size_t> band_row_of_label(const std::string& label) {
    const auto& by_label = table_rows().by_label;
    const auto row = by_label.find(label);
    return row != by_label.end() ? std::optional<size_t>(row->second) : std::nullopt;
}

BandChakra band_chakra(const std::string& label) {
    const std::optional<size_t> row = band_row_of_label(label);
    return row ? table_rows().chakras[*row] : chakra_in_label(label);
}

}  // namespace orvelune
