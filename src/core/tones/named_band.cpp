#include "core/tones/band_centre.h"

#include <cctype>
#include <cmath>
#include <string>

#include "core/tones/pitch.h"

namespace orvelune {

double band_centre(const FrequencyBand& band) {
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

std::optional<BandCentreOffset> nearest_band_centre(double freq, const std::vector<FrequencyBand>& bands) {
    if (!std::isfinite(freq) || freq <= 0) return std::nullopt;
    std::optional<BandCentreOffset> nearest;
    for (const FrequencyBand& band : bands) {
        const double centre = band_centre(band);
        if (!(centre > 0)) continue;
        if (!nearest || std::abs(freq - centre) < std::abs(freq - nearest->centre)) {
            nearest = BandCentreOffset{&band, centre, 0.0};
        }
    }
    if (nearest) nearest->cents = cents_between(freq, nearest->centre);
    return nearest;
}

}  // namespace orvelune
