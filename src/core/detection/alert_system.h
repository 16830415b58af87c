#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/util/diagnostics.h"

namespace orvelune {

// A row's matching window reaches this share of its centre either side.
inline constexpr double BAND_MATCH_TOLERANCE = 0.02;

// A row's matching window: its centre, the middle of the row from start to
// end, and the hertz it reaches either side (global_tolerance of the centre).
struct BandWindow {
    double centre;
    double reach;
    double low() const { return centre - reach; }
    double high() const { return centre + reach; }
};
inline BandWindow band_window(const FrequencyBand& band, double global_tolerance = BAND_MATCH_TOLERANCE) {
    const double centre = (band.start + band.end) / 2;
    return {centre, global_tolerance * centre};
}

// The first row of `bands`, in table order, whose centre c satisfies
// |freq - c| <= global_tolerance * c; rows whose start is not below their end
// are skipped. nullptr when no row fits. With debug on, a miss writes the
// closest row to `out`.
const FrequencyBand* match_frequency_to_band(double freq,
                                             const std::vector<FrequencyBand>& bands = CHAKRA_FREQUENCY_BANDS,
                                             double global_tolerance = BAND_MATCH_TOLERANCE, bool debug = false,
                                             std::ostream& out = diagnostics());

// Whether `freq` lies in the row's matching window: the row's start is below
// its end and |freq - c| <= global_tolerance * c for its centre c.
bool band_window_holds(const FrequencyBand& band, double freq, double global_tolerance = BAND_MATCH_TOLERANCE);

// The lowest and highest frequency that match_frequency_to_band matches with
// the same rows and tolerance.
struct BandReach {
    double low;
    double high;
};
BandReach band_match_reach(const std::vector<FrequencyBand>& bands = CHAKRA_FREQUENCY_BANDS,
                           double global_tolerance = BAND_MATCH_TOLERANCE);

inline constexpr const char* ALERT_LOG_FILE = "frequency_alerts_testing.log";

// "[{stamp}] ALERT: {label} — {freq} Hz, Magnitude: {mag}" without line end;
// an absent or empty label reads "Unknown".
std::string format_alert_file_line(const std::string& stamp, double frequency, double magnitude,
                                   const std::optional<std::string>& label);

// Appends one stamped alert line to ALERT_LOG_FILE in the working directory,
// creating the file when missing. The file is opened and closed on every call.
// Throws when the line cannot be written whole, or when something other than
// a regular file has that name; a partly written line is taken back so the
// file never holds half a line. Never waits for a reader.
void log_alert_to_file(double frequency, double magnitude, const std::optional<std::string>& label);

}  // namespace orvelune
