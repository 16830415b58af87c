#pragma once

#include <string>
#include <vector>

namespace orvelune {

// One line a bin under the header "frequency_hz,magnitude,adjusted_magnitude",
// each number written so it reads back as the same double, with a decimal
// point whatever the user's locale.
std::string spectrum_csv(const std::vector<double>& freqs, const std::vector<double>& magnitudes,
                         const std::vector<double>& adjusted);

}  // namespace orvelune
