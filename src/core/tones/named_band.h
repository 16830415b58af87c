#pragma once

#include <optional>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// A band's named frequency: the one its label names ("528 Hz – Solar Plexus
// Chakra (3rd)" is 528), or the middle of its row for a label that names
// none ("Theta"). Tones and notes are told in cents from it. (A row's centre,
// the middle of its matching window, is band_window()'s.) The table's own
// rows are read once.
double band_named_hz(const FrequencyBand& band);

struct NamedBandOffset {
    const FrequencyBand* band;
    double named_hz;  // band_named_hz(*band)
    double cents;     // cents_between(freq, named_hz)
};

// The row of `bands` whose named frequency is nearest to `freq` in hertz, the
// first in table order on a tie. Absent for a frequency that is not finite
// and above zero, or when no row names one above zero.
std::optional<NamedBandOffset> nearest_named_band(double freq,
                                                  const std::vector<FrequencyBand>& bands = CHAKRA_FREQUENCY_BANDS);

}  // namespace orvelune
