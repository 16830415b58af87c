/*
 * Builds the CSV text in memory and returns it whole, one row per index shared by the three
 * arrays. The shortest array sets the row count, so unequal lengths drop the tail instead of
 * reading past an end.
 */
#include "core/report/spectrum_csv.h"

#include <algorithm>

#include "core/util/number_format.h"

namespace orvelune {

std::string spectrum_csv(const std::vector<double>& freqs, const std::vector<double>& magnitudes,
                         const std::vector<double>& adjusted) {
    std::string text = "frequency_hz,magnitude,adjusted_magnitude\n";
    const size_t rows = std::min({freqs.size(), magnitudes.size(), adjusted.size()});
    for (size_t row = 0; row < rows; ++row) {
        text +=
            format_plain(freqs[row]) + "," + format_plain(magnitudes[row]) + "," + format_plain(adjusted[row]) + "\n";
    }
    return text;
}

}  // namespace orvelune
