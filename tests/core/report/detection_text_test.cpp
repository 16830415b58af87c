/*
 * Checks the rows DetectionText builds, as CSV and as JSON. Detections are added in turn, then
 * copy_to writes the collected rows to a stream. The CSV test parses the rows back and compares
 * the numbers as doubles, while the JSON test builds the whole expected text beside the calls.
 * Both comparisons are exact, so a number has to be written with enough digits to read back as the
 * same double.
 */
#include "core/report/detection_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/detection/fft_processor.h"

namespace orvelune {
namespace {

// Enough rows for several pieces of the temporary file and a part piece.
std::vector<Detection> many_detections() {
    std::vector<Detection> detections;
    for (int64_t i = 0; i < 9000; ++i) {
        // Bins run from 100 to 136 and every fifth magnitude is the clip, so frequencies and
        // magnitudes repeat at different paces.
        const double bin = double(100 + i % 37);
        const double magnitude = i % 5 == 0 ? MAGNITUDE_CLIP : 250000.0 + double(i) / 7;
        // The integer division gives three successive detections the same frame, so 9000
        // detections cover frames 0 to 2999.
        detections.push_back(
            {i / 3, bin * SAMPLE_RATE / FRAME_SIZE, magnitude, int(size_t(i) % CHAKRA_FREQUENCY_BANDS.size())});
    }
    return detections;
}

// The field each band's rows end with: none past the fifth.
std::string band_field(int band) {
    return band < 5 ? "verdict " + std::to_string(band) : "";
}

void write_csv(const std::vector<Detection>& detections, std::ostream& out) {
    DetectionText text(ReportFormat::csv, "room.wav");
    for (const Detection& detection : detections) text.add(detection);
    std::vector<std::string> fields;
    // Five fields are handed over although the detections use further bands, so rows of bands
    // without a field are written too.
    for (int band = 0; band < 5; ++band) fields.push_back(band_field(band));
    text.copy_to(out, fields);
}

// Each row read back field by field: frame, frequency and magnitude as the
// same doubles, the band's label after them and its field at the end.
void expect_rows(const std::string& text, const std::vector<Detection>& detections) {
    std::istringstream rows(text);
    std::string row;
    size_t at = 0;
    while (std::getline(rows, row)) {
        // Stops at a surplus row, before detections is read past its end.
        ASSERT_LT(at, detections.size());
        const Detection& expected = detections[at++];
        std::vector<std::string> fields;
        size_t from = 0;
        for (int field = 0; field < 5; ++field) {
            const size_t comma = row.find(',', from);
            ASSERT_NE(comma, std::string::npos) << row;
            fields.push_back(row.substr(from, comma - from));
            from = comma + 1;
        }
        SCOPED_TRACE(row);
        EXPECT_EQ(fields[0], "room.wav");
        EXPECT_EQ(std::stoll(fields[1]), expected.frame);
        EXPECT_EQ(std::stod(fields[3]), expected.freq);
        EXPECT_EQ(std::stod(fields[4]), expected.magnitude);
        // By now `from` stands just past the fifth comma, so a label is not accepted from the
        // numbers before it.
        EXPECT_NE(row.find(CHAKRA_FREQUENCY_BANDS[size_t(expected.band)].label, from), std::string::npos);
        // From band 5 up this is a bare comma: the row still has its last field, but an empty one.
        const std::string end = "," + band_field(expected.band);
        EXPECT_EQ(row.compare(row.size() - end.size(), end.size(), end), 0);
    }
    // Text that stops early at the end of a row passes the loop and is caught here.
    EXPECT_EQ(at, detections.size());
}

TEST(DetectionText, ManyRowsComeBackWholeAndInOrder) {
    const std::vector<Detection> detections = many_detections();
    std::ostringstream stream;
    write_csv(detections, stream);
    ASSERT_GT(stream.str().size(), 5 * TemporaryFile::PIECE);
    expect_rows(stream.str(), detections);
}

// The shortest text of a number, as the rows write it.
std::string shortest(double value) {
    // JSON has no way to write infinity or NaN, so the expected text has null for them.
    if (!std::isfinite(value)) return "null";
    char digits[32];
    // Without a format, to_chars picks the fewest digits that read back as the same double. It
    // writes no terminating zero, hence the string made from the two pointers.
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

TEST(DetectionText, RowsThatRepeatAFrameABinOrAMagnitudeStillWriteTheirOwnNumbers) {
    const double bin = 196 * SAMPLE_RATE / double(FRAME_SIZE);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Neighbouring rows share a frame, a frequency or a magnitude, or differ by the least possible
    // step. 0.0 and -0.0 compare equal yet are written "0" and "-0", so equality of doubles is not
    // enough to reuse the text of the row before.
    const std::vector<Detection> detections = {
        {0, bin, MAGNITUDE_CLIP, 1},
        {0, std::nextafter(bin, 1e9), MAGNITUDE_CLIP, 1},  // the same bin, another value
        {0, bin, 250000.5, 2},
        {3, bin, 250000.5, 2},
        {3, 0.0, -0.0, 0},
        {3, -0.0, 0.0, 0},
        {7, nan, inf, 3},
        {7, 1e300, nan, 3},
        {7, -528.25, MAGNITUDE_CLIP, 4},
        {8, 22049.9, MAGNITUDE_CLIP, 4},
        {8, bin, MAGNITUDE_CLIP, 1},
    };
    DetectionText text(ReportFormat::json, "room.wav");
    std::string expected;
    for (const Detection& d : detections) {
        text.add(d);
        // A comma goes between rows and none before the first; no brackets are expected around the
        // list.
        expected += std::string(expected.empty() ? "" : ",") + "{\"frame\":" + std::to_string(d.frame) +
                    ",\"time_s\":" + shortest(double(d.frame) * FRAME_SIZE / SAMPLE_RATE) +
                    ",\"freq_hz\":" + shortest(d.freq) + ",\"magnitude\":" + shortest(d.magnitude) + ",\"band\":\"" +
                    CHAKRA_FREQUENCY_BANDS[size_t(d.band)].label + "\"}";
    }
    std::ostringstream written;
    text.copy_to(written);
    EXPECT_EQ(written.str(), expected);
}

}  // namespace
}  // namespace orvelune
