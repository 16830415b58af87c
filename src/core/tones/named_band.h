#pragma once

#include <optional>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// The frequency a band's label names ("528 Hz – Solar Plexus Chakra (3rd)"
// is 528), or the middle of its row for a label that names none ("Theta").
double band_centre(const FrequencyBand& band);

struct BandCentreOffset {
    const FrequencyBand* band;
    double centre;  // band_centre(*band), Hz
    double cents;   // cents_between(freq, centre)
};

// The row of `bands` whose centre is nearest to `freq` in hertz, the first in
// table order on a tie. Absent for a frequency that is not finite and above
// zero, or when no row has a centre above zero.
std::optional<BandCentreOffset> nearest_band_centre(double freq,
                                                    const std::vector<FrequencyBand>& bands = CHAKRA_FREQUENCY_BANDS);

}  // namespace orvelune
