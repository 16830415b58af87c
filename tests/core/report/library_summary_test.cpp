/*
 * Checks how one LibraryRow is told in three forms: short cells, an aligned text table and a CSV
 * line. The tests share tuned_row, whose values exercise quoting, rounding, multi-byte characters
 * and missing bands. Rows for files that failed carry just a name and an error, and must still
 * fill every column.
 */
#include "core/report/library_summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/detection/config.h"
#include "test_text.h"

namespace orvelune {
namespace {

// Looks the index up by label, so the expectations don't depend on the order of the bands; an
// unknown label gives -1.
int row_of(const std::string& label) {
    for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
        if (CHAKRA_FREQUENCY_BANDS[row].label == label) return int(row);
    }
    return -1;
}

LibraryRow tuned_row() {
    LibraryRow row;
    // The comma and quotes force CSV quoting, and the two accented letters make the name 22
    // characters but 24 bytes, which the alignment test relies on.
    row.file = "Ünïcode, \"quoted\".flac";
    row.duration_s = 185.5;
    row.a4_hz = 432.004;
    row.tuned_to_hz = 432;
    row.tones.push_back({528.0, 100, 0, 99, 1.0, 60.0, row_of(SOLAR_LABEL), 0.01});
    // A tone without a band: its cell shows the frequency alone, and its CSV band and cents fields
    // stay empty.
    row.tones.push_back({612.5, 40, 0, 99, 0.4, 30.0, std::nullopt, std::nullopt});
    row.notes.push_back({527.8, 1.0, 7.0, 40.0, 5.8, ToneBand{row_of(SOLAR_LABEL), -0.6559}});
    row.notes.push_back({136.3, 8.0, 9.5, 0.0, 0.0, std::nullopt});
    row.at_frequency = {row_of(SOLAR_LABEL), row_of("Theta")};
    return row;
}

TEST(LibrarySummary, CellsSayPitchTonesAndBandsShortly) {
    EXPECT_EQ(summary_cells(tuned_row()),
              (std::vector<std::string>{"Ünïcode, \"quoted\".flac", "3:05.50", "432.00 Hz (432)",
                                        "528.00 Hz (528 Hz row, +0.0 \xC2\xA2); 612.50 Hz",
                                        "527.80 Hz (528 Hz row, -0.7 \xC2\xA2); 136.30 Hz", "528 Hz, Theta", ""}));
    EXPECT_EQ(summary_cells(library_error_row("gone.wav", "No such file or directory")),
              (std::vector<std::string>{"gone.wav", "", "", "", "", "", "No such file or directory"}));
}

TEST(LibrarySummary, TheTableLinesUpByCharactersNotBytes) {
    LibraryRow plain;
    plain.file = "a.wav";
    plain.duration_s = 2;
    const std::string table = summary_table({tuned_row(), plain});
    std::istringstream lines(table);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("File                    Duration  Concert pitch    Steady tones", 0), 0u) << rows[0];
    // "Duration" starts in the same character column on every line.
    const auto column_of = [](const std::string& line, const std::string& text) {
        const size_t at = line.find(text);
        size_t characters = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
        // characters.
        for (size_t i = 0; i < at; ++i) characters += (line[i] & 0xC0) != 0x80;
        return characters;
    };
    EXPECT_EQ(column_of(rows[1], "3:05.50"), column_of(rows[0], "Duration"));
    EXPECT_EQ(column_of(rows[2], "0:02.00"), column_of(rows[0], "Duration"));
    // These three bytes are one en dash, the mark that ends this row; padding after it would
    // change the last three bytes.
    EXPECT_EQ(rows[2].substr(rows[2].size() - 3), "\xE2\x80\x93") << "no spaces at the end: " << rows[2];
}

TEST(LibrarySummary, CsvQuotesFieldsAndKeepsEmptyCellsForMissingValues) {
    EXPECT_EQ(summary_csv_header(),
              "file,duration_s,concert_pitch_hz,tuned_to_hz,tone1_hz,tone1_band,tone1_cents,tone2_hz,tone2_band,"
              "tone2_cents,tone3_hz,tone3_band,tone3_cents,note1_hz,note1_band,note1_cents,note2_hz,note2_band,"
              "note2_cents,note3_hz,note3_band,note3_cents,at_frequency,error");
    // Band labels appear in full here, where the table shortens them, and the bands at frequency
    // are joined by semicolons, so that list needs no quoting.
    EXPECT_EQ(summary_csv_line(tuned_row()),
              "\"Ünïcode, \"\"quoted\"\".flac\",185.5,432,432,528," SOLAR_LABEL ",0,612.5,,,,,,527.8," SOLAR_LABEL
              ",-0.7,136.3,,,,,," SOLAR_LABEL "; Theta,");
    // Rounded as the table shows them: no binary leftovers, no negative zero.
    LibraryRow leftovers;
    leftovers.file = "t.wav";
    // 440999 / 44100 is about 9.99998, which must come out as 10.
    leftovers.duration_s = 440999.0 / 44100;
    // The cents, about -0.0000012, round to zero and must print as 0, not -0.
    leftovers.tones.push_back({740.9999994686573, 10, 0, 9, 1.0, 50.0, row_of(THROAT_LABEL), -1.2414017057570696e-06});
    EXPECT_EQ(summary_csv_line(leftovers), "t.wav,10,,,741," THROAT_LABEL ",0,,,,,,,,,,,,,,,,,");
    EXPECT_EQ(summary_csv_line(library_error_row("bad.wav", "Format not recognised.")),
              "bad.wav,,,,,,,,,,,,,,,,,,,,,,,Format not recognised.");
}

}  // namespace
}  // namespace orvelune
