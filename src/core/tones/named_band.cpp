#include "core/tones/named_band.h"

#include <cctype>
#include <cmath>
#include <string>

#include "core/tones/pitch.h"

namespace orvelune {

namespace {

double named_in_label(const FrequencyBand& band) {
    // Digits read by hand: the C library's parsing follows the user's locale.
    const std::string& label = band.label;
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    size_t at = 0;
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
    if (digits > 0 && label.compare(at, 3, " Hz") == 0) return whole + fraction / scale;
    return (band.start + band.end) / 2;
}

}  // namespace

double band_named_hz(const FrequencyBand& band) {
    static const std::vector<double> table = [] {
        std::vector<double> named;
        for (const FrequencyBand& row : CHAKRA_FREQUENCY_BANDS) named.push_back(named_in_label(row));
        return named;
    }();
    const FrequencyBand* const first = CHAKRA_FREQUENCY_BANDS.data();
    if (&band >= first && &band < first + CHAKRA_FREQUENCY_BANDS.size()) return table[size_t(&band - first)];
    return named_in_label(band);
}

std::optional<NamedBandOffset> nearest_named_band(double freq, const std::vector<FrequencyBand>& bands) {
    if (!std::isfinite(freq) || freq <= 0) return std::nullopt;
    std::optional<NamedBandOffset> nearest;
    for (const FrequencyBand& band : bands) {
        const double named = band_named_hz(band);
        if (!(named > 0)) continue;
        if (!nearest || std::abs(freq - named) < std::abs(freq - nearest->named_hz)) {
            nearest = NamedBandOffset{&band, named, 0.0};
        }
    }
    if (nearest) nearest->cents = cents_between(freq, nearest->named_hz);
    return nearest;
}

}  // namespace orvelune
