/*
 * Finds the bin nearest a frequency under the pointer and words what is read there. The reading
 * leaves level_db empty; readout_text() shows a level if one has been set since, and the raw
 * magnitude otherwise.
 */
#include "core/live/spectrum_readout.h"

#include <algorithm>
#include <cmath>

#include "core/detection/alert_system.h"
#include "core/util/number_format.h"

namespace orvelune {

std::optional<SpectrumReadout> read_spectrum_at(double freq, const std::vector<double>& freqs,
                                                const std::vector<double>& magnitudes) {
    const size_t count = std::min(freqs.size(), magnitudes.size());
    if (count == 0 || !std::isfinite(freq) || freq < 0) return std::nullopt;
    // The last bin reaches half a bin width past its centre: with bins at 0, 10 and 20 Hz, 25 Hz
    // is still read and 26 Hz is not.
    if (count > 1 && freq > freqs[count - 1] + (freqs[1] - freqs[0]) / 2) return std::nullopt;
    // The bins are evenly spaced and ascending, so the nearest one is found by
    // a binary search for its upper neighbour.
    const auto upper = std::lower_bound(freqs.begin(), freqs.begin() + count, freq);
    size_t nearest = static_cast<size_t>(upper - freqs.begin());
    // Past the last bin there is no upper neighbour, so that test must come before freqs[nearest]
    // is read. A tie goes to the lower bin: 15 Hz between 10 and 20 Hz reads the one at 10.
    if (nearest == count || (nearest > 0 && freq - freqs[nearest - 1] <= freqs[nearest] - freq)) --nearest;
    SpectrumReadout readout{freq, freqs[nearest], magnitudes[nearest], std::nullopt, nearest, std::nullopt};
    // Matched on the pointer's own frequency, not the bin's, so the band can differ from the one
    // the bin's centre would give.
    if (const FrequencyBand* band = match_frequency_to_band(freq)) readout.band_label = band->label;
    return readout;
}

std::string readout_text(const SpectrumReadout& readout) {
    const std::string value = readout.level_db ? "level " + format_fixed(*readout.level_db, 1) + " dB FS"
                                               : "magnitude " + format_fixed(readout.magnitude, 0);
    std::string text = format_fixed(readout.freq, 1) + " Hz \xC2\xB7 " + value + " (bin " +
                       format_fixed(readout.nearest_bin_freq, 1) + " Hz)";
    text += "\n" + (readout.band_label ? *readout.band_label : std::string("no band"));
    return text;
}

}  // namespace orvelune
