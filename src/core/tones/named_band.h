#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// A band's named frequency: the one its label names ("528 Hz – Solar Plexus
// Chakra (3rd)" is 528), or the middle of its row for a label that names
// none ("Theta"). Tones and notes are told in cents from it. (A row's centre,
// the middle of its matching window, is band_window()'s.) The table's own
// rows are read once.
double band_named_hz(const FrequencyBand& band);

// Whether the band's label begins by naming its frequency as the program
// writes it ("528 Hz – …", "136.1 Hz - OM …"), so that a text can shorten the
// label to that ("528 Hz"). "Theta" does not.
bool label_begins_with_named_hz(const FrequencyBand& band);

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

// The table's row whose label is `label`; absent for any other text.
std::optional<size_t> band_row_of_label(const std::string& label);

// What a band label says of its chakra. `name` is the word the energy
// balance counts the band under: for a label containing "Chakra", the first
// word after its last en dash, in lower case ("solar" for "528 Hz – Solar
// Plexus Chakra (3rd)"). `effect_key` is the key of its effect text: the
// name, the solar-plexus row's as "solar_plexus", and "third_eye" for the
// third-eye row, which names no chakra; empty for a label of no chakra. The
// table's own rows are read once; any other label by the same rule.
struct BandChakra {
    std::optional<std::string> name;
    std::string effect_key;
};
BandChakra band_chakra(const std::string& label);

}  // namespace orvelune
