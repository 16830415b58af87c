/*
 * Holds a recording's detections as compact records and turns them into report rows only when
 * asked. Both add methods feed the log; copy_to walks it in order, lets append_row build the rows
 * in one buffer and hands that to the stream in large pieces. Number texts are kept between rows,
 * so repeated frames, frequencies and magnitudes are not formatted again.
 */
#include "core/report/detection_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>

#include "core/detection/config.h"
#include "core/recording/recording_analysis.h"
#include "core/signal/bins.h"
#include "core/tones/band_summary.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

// Tested after a whole row is added, so a piece can exceed this by part of a row.
constexpr size_t kWriteAt = 1 << 16;

// The shortest text that reads back as the same number; null for one that
// is not finite.
void append_number(std::string& text, double value) {
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    char digits[32];
    // to_chars writes no terminating zero, so the end it returns bounds the append; 32 characters
    // hold the longest shortest form of a double.
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace

// The returned reference is to the kept text itself and changes with the next different number.
// The empty test matters for a first 0, which would otherwise match the initial value and return
// no text.
const std::string& DetectionText::KeptText::of(double number) {
    // Compared bit for bit: -0 and 0 are written apart.
    if (text.empty() || std::memcmp(&value, &number, sizeof number) != 0) {
        value = number;
        text.clear();
        append_number(text, number);
    }
    return text;
}

const std::string& DetectionText::freq_text(double freq) {
    // Detections lie on the transform's bins, a few thousand frequencies
    // written again and again: each bin keeps the text of the value it held.
    const double at = std::round(bins_in(freq, BIN_WIDTH_HZ));
    // Put as a negation so that NaN, which fails both comparisons, also takes this way out and is
    // never cast to an index.
    if (!(at >= 0 && at < double(FREQ_TEXTS))) return other_freq_text_.of(freq);
    return freq_texts_[size_t(at)].of(freq);
}

DetectionText::DetectionText(ReportFormat format, const std::string& file)
    : format_(format), file_field_(csv_field(file)) {
    // In table order, because append_row indexes these names with the detection's band.
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        band_names_.push_back(format == ReportFormat::json  ? json_quoted(band.label)
                              : format == ReportFormat::csv ? csv_field(band.label)
                                                            : band.label);
    }
}

void DetectionText::add(int64_t frame, const std::vector<BandPeak>& peaks) {
    log_.append(frame, peaks);
}

void DetectionText::add(const Detection& detection) {
    log_.append(detection);
}

void DetectionText::append_row(const Detection& d, bool first, const std::vector<std::string>& band_fields,
                               std::string& text) {
    const double start = frame_start_s(d.frame);
    const std::string& band = band_names_[size_t(d.band)];
    // A frame's detections come together: its number and start are written
    // once for all of them.
    if (d.frame != frame_of_texts_) {
        frame_of_texts_ = d.frame;
        frame_text_ = std::to_string(d.frame);
        start_text_.clear();
        append_number(start_text_, start);
    }
    switch (format_) {
        case ReportFormat::json:
            // The separator goes before a row, not after it, so the array ends without a stray
            // comma.
            text += first ? "{\"frame\":" : ",{\"frame\":";
            text += frame_text_;
            text += ",\"time_s\":";
            text += start_text_;
            text += ",\"freq_hz\":";
            text += freq_text(d.freq);
            text += ",\"magnitude\":";
            text += magnitude_text_.of(d.magnitude);
            text += ",\"band\":";
            text += band;
            text += '}';
            break;
        case ReportFormat::csv:
            text += file_field_;
            text += ',';
            text += frame_text_;
            text += ',';
            text += start_text_;
            text += ',';
            text += freq_text(d.freq);
            text += ',';
            text += magnitude_text_.of(d.magnitude);
            text += ',';
            text += band;
            text += ',';
            // The comma before this field is already written, so a row without a verdict still has
            // seven fields.
            if (size_t(d.band) < band_fields.size()) text += band_fields[size_t(d.band)];
            text += '\n';
            break;
        case ReportFormat::text:
            text += "    " + clock_text(start) + "  frame " + std::to_string(d.frame) + "  " + format_fixed(d.freq, 2) +
                    " Hz  " + format_plain(d.magnitude) + "  " + band + "\n";
            break;
    }
}

void DetectionText::copy_to(std::ostream& out, const std::vector<std::string>& band_fields) {
    std::string text;
    const auto put = [&] {
        out.write(text.data(), std::streamsize(text.size()));
        text.clear();
    };
    bool first = true;
    log_.for_each([&](const Detection& detection) {
        append_row(detection, first, band_fields, text);
        first = false;
        if (text.size() >= kWriteAt) put();
    });
    // Writes the rest that stayed below kWriteAt.
    put();
}

}  // namespace orvelune
