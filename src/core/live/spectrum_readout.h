#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvelune {

// What the pointer over the spectrum reads: the frequency under it, the
// adjusted magnitude of the nearest bin and the band whose matching window
// holds that frequency.
struct SpectrumReadout {
    double freq;
    double nearest_bin_freq;
    double magnitude;
    std::optional<std::string> band_label;
    size_t bin = 0;  // the nearest bin's index
    // The level drawn at that bin, where the spectrum is drawn in dB.
    std::optional<double> level_db;
};

// Absent when there is no spectrum yet or the frequency lies outside it.
std::optional<SpectrumReadout> read_spectrum_at(double freq, const std::vector<double>& freqs,
                                                const std::vector<double>& magnitudes);

// "528.3 Hz · magnitude 312846 (bin 527.6 Hz)", or with a level in dB
// "528.3 Hz · level -23.4 dB FS (bin 527.6 Hz)", plus a second line with
// the band label.
std::string readout_text(const SpectrumReadout& readout);

}  // namespace orvelune
