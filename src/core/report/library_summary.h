#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/recording/recording_analysis.h"

namespace orvelune {

inline constexpr size_t SUMMARY_TONES = 3;

// One recording of a library in a line: what it holds, or why it failed.
struct LibraryRow {
    std::string file;
    double duration_s = 0.0;
    std::optional<double> a4_hz;
    std::optional<int> tuned_to_hz;  // 432, 440 or 444 within 2 cents
    std::vector<SteadyTone> tones;   // the SUMMARY_TONES largest shares
    std::vector<HeldNote> notes;     // the SUMMARY_TONES longest, the longest first
    std::vector<int> at_frequency;   // rows of CHAKRA_FREQUENCY_BANDS, in table order
    std::string error;               // empty when the recording was analyzed
    std::string warning;             // what went wrong in a recording analyzed all the same
};

LibraryRow library_row(const RecordingAnalysis& analysis);
LibraryRow library_error_row(const std::string& file, const std::string& error);

// The columns of the summary as a person reads them, and each row's cells:
// "440.00 Hz (440)", "528.00 Hz (528 Hz row, +0.0 ¢); 963.00 Hz ...", held notes
// as steady tones, "528 Hz, 963 Hz";
// the Error column holds the error, or the warning of a recording analyzed.
const std::vector<std::string>& summary_columns();
std::vector<std::string> summary_cells(const LibraryRow& row);

// The rows under a header, each column as wide as its widest cell (in
// characters, not bytes), two spaces apart.
std::string summary_table(const std::vector<LibraryRow>& rows);

// The summary as CSV: one header line, one line per row, band labels whole,
// numbers rounded as the table shows them (seconds and hertz to 0.01, cents
// to 0.1) and written as they read back.
std::string summary_csv_header();
std::string summary_csv_line(const LibraryRow& row);

}  // namespace orvelune
