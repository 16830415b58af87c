/*
 * Condenses the analysis of a recording into one LibraryRow and writes such rows as an aligned
 * table or as CSV. library_row and library_error_row fill the row; summary_cells turns it into
 * texts for people, which summary_table pads, while summary_csv_line writes the same facts in more
 * columns. A non-empty error marks a failed recording in both outputs. The CSV header and line are
 * built separately and must keep the same columns in the same order.
 */
#include "core/report/library_summary.h"

#include <algorithm>

#include "core/detection/config.h"
#include "core/tones/named_band.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

// "528 Hz" for "528 Hz – Solar Plexus Chakra (3rd)", the label itself for a
// row that names no frequency ("Theta").
std::string short_band_name(int row) {
    // The row is used as an index unchecked, so it must be a row of the table.
    const FrequencyBand& band = CHAKRA_FREQUENCY_BANDS[size_t(row)];
    return label_begins_with_named_hz(band) ? format_fewest_decimals(band_named_hz(band)) + " Hz" : band.label;
}

std::string tone_cell(double freq_hz, const std::optional<ToneBand>& band) {
    std::string cell = format_fixed(freq_hz, 2) + " Hz";
    if (band) cell += " (" + short_band_name(band->band) + " row, " + cents_text(band->cents) + ")";
    return cell;
}

std::optional<ToneBand> band_of(const SteadyTone& tone) {
    // A band without its cents, or cents without a band, counts as no band.
    if (!tone.band || !tone.cents) return std::nullopt;
    return ToneBand{*tone.band, *tone.cents};
}

size_t characters(const std::string& text) {
    // Skips UTF-8 continuation bytes, which have the form 10xxxxxx, so the three bytes of an en
    // dash count as one character.
    return size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Rounded as the summary's text shows it, written as it reads back: 741 for
// 740.9999994686573, 0 for -1.24e-06 cents.
std::string csv_number(double value, int decimals) {
    const double rounded = round_to_decimals(value, decimals);
    // A rounded -0 also equals 0 and is replaced, so no "-0" reaches the file.
    return format_shortest(rounded == 0 ? 0.0 : rounded);
}

std::string csv_number(const std::optional<double>& value, int decimals) {
    return value ? csv_number(*value, decimals) : "";
}

// "freq_hz,band,cents" of one steady tone or held note, or empty cells.
std::string tone_csv(double freq_hz, const std::optional<ToneBand>& band) {
    // Starts with a comma and always makes three cells, the same number as the ",,," written for a
    // missing tone or note.
    return "," + csv_number(freq_hz, 2) + "," +
           (band ? csv_field(CHAKRA_FREQUENCY_BANDS[size_t(band->band)].label) : "") + "," +
           (band ? csv_number(band->cents, 1) : "");
}

}  // namespace

LibraryRow library_row(const RecordingAnalysis& analysis) {
    LibraryRow row;
    row.file = analysis.file;
    row.duration_s = analysis.info.duration_s;
    row.warning = analysis.info.warning;
    if (analysis.concert_pitch) {
        row.a4_hz = analysis.concert_pitch->a4_hz;
        row.tuned_to_hz = analysis.concert_pitch->nearest_hz;
    }
    // Nothing is sorted here: the largest shares are kept because the analysis is expected to list
    // them first. The minimum keeps the end within a shorter list.
    row.tones.assign(analysis.tones.begin(),
                     analysis.tones.begin() + long(std::min(SUMMARY_TONES, analysis.tones.size())));
    row.notes = analysis.notes;
    // Sorts the row's own copy. Being stable, it leaves notes of equal length in the analysis's
    // order.
    std::stable_sort(row.notes.begin(), row.notes.end(),
                     [](const HeldNote& a, const HeldNote& b) { return a.seconds() > b.seconds(); });
    if (row.notes.size() > SUMMARY_TONES) row.notes.erase(row.notes.begin() + long(SUMMARY_TONES), row.notes.end());
    for (const BandSummary& band : analysis.bands) {
        if (band.verdict == BandVerdict::at_frequency) row.at_frequency.push_back(band.band);
    }
    return row;
}

LibraryRow library_error_row(const std::string& file, const std::string& error) {
    // The other fields keep their defaults. The error text must not be empty, or the row would be
    // written as an analyzed recording of no length.
    LibraryRow row;
    row.file = file;
    row.error = error;
    return row;
}

const std::vector<std::string>& summary_columns() {
    static const std::vector<std::string> columns = {"File",       "Duration",     "Concert pitch", "Steady tones",
                                                     "Held notes", "At frequency", "Error"};
    return columns;
}

std::vector<std::string> summary_cells(const LibraryRow& row) {
    // Seven cells here as below, one for each name in summary_columns.
    if (!row.error.empty()) return {row.file, "", "", "", "", "", row.error};
    // An en dash in UTF-8 stands for "none found", which sets an analyzed recording apart from a
    // failed one with its blank cells.
    std::string pitch = "\xE2\x80\x93";
    if (row.a4_hz) {
        pitch = format_fixed(*row.a4_hz, 2) + " Hz";
        if (row.tuned_to_hz) pitch += " (" + std::to_string(*row.tuned_to_hz) + ")";
    }
    std::string tones;
    for (const SteadyTone& tone : row.tones)
        tones += (tones.empty() ? "" : "; ") + tone_cell(tone.freq_hz, band_of(tone));
    std::string notes;
    for (const HeldNote& note : row.notes) notes += (notes.empty() ? "" : "; ") + tone_cell(note.freq_hz, note.band);
    std::string bands;
    for (const int band : row.at_frequency) bands += (bands.empty() ? "" : ", ") + short_band_name(band);
    return {row.file,
            clock_text(row.duration_s),
            pitch,
            tones.empty() ? "\xE2\x80\x93" : tones,
            notes.empty() ? "\xE2\x80\x93" : notes,
            bands.empty() ? "\xE2\x80\x93" : bands,
            row.warning};
}

std::string summary_table(const std::vector<LibraryRow>& rows) {
    std::vector<std::vector<std::string>> cells = {summary_columns()};
    for (const LibraryRow& row : rows) {
        std::vector<std::string> line = summary_cells(row);
        // Done before the widths are measured, so they fit the text that is printed.
        for (std::string& cell : line) cell = terminal_text(cell);
        cells.push_back(line);
    }
    std::vector<size_t> widths(summary_columns().size(), 0);
    for (const auto& line : cells) {
        // Relies on no line having more cells than the header, as widths has one entry per header
        // column.
        for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], characters(line[c]));
    }
    std::string table;
    for (const auto& line : cells) {
        std::string text;
        for (size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            // A cell of 6 characters in a column 10 wide gets 6 spaces: 4 to fill it and 2 as the
            // gap. The last cell gets none.
            if (c + 1 < line.size()) text += std::string(widths[c] - characters(line[c]) + 2, ' ');
        }
        // An empty last cell leaves the padding of the one before it at the end. For a line of
        // blanks only, npos + 1 is 0 and the whole line is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        table += text + '\n';
    }
    return table;
}

std::string summary_csv_header() {
    // With three tones and three notes this makes 4 + 9 + 9 + 2 = 24 columns.
    std::string header = "file,duration_s,concert_pitch_hz,tuned_to_hz";
    for (size_t t = 1; t <= SUMMARY_TONES; ++t) {
        const std::string n = std::to_string(t);
        header += ",tone" + n + "_hz,tone" + n + "_band,tone" + n + "_cents";
    }
    for (size_t t = 1; t <= SUMMARY_TONES; ++t) {
        const std::string n = std::to_string(t);
        header += ",note" + n + "_hz,note" + n + "_band,note" + n + "_cents";
    }
    return header + ",at_frequency,error";
}

std::string summary_csv_line(const LibraryRow& row) {
    std::string line = csv_field(row.file) + ",";
    // A failed recording leaves the duration empty instead of claiming 0 seconds.
    if (row.error.empty()) line += csv_number(row.duration_s, 2);
    line += "," + csv_number(row.a4_hz, 2) + "," + (row.tuned_to_hz ? std::to_string(*row.tuned_to_hz) : "");
    for (size_t t = 0; t < SUMMARY_TONES; ++t) {
        line += t < row.tones.size() ? tone_csv(row.tones[t].freq_hz, band_of(row.tones[t])) : ",,,";
    }
    for (size_t t = 0; t < SUMMARY_TONES; ++t) {
        line += t < row.notes.size() ? tone_csv(row.notes[t].freq_hz, row.notes[t].band) : ",,,";
    }
    std::string bands;
    for (const int band : row.at_frequency)
        bands += (bands.empty() ? "" : "; ") + CHAKRA_FREQUENCY_BANDS[size_t(band)].label;
    // The error column falls back to the warning, as in summary_cells. No line end is added; the
    // caller has to write it.
    return line + "," + csv_field(bands) + "," + csv_field(row.error.empty() ? row.warning : row.error);
}

}  // namespace orvelune
