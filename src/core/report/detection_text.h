#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/detection/config.h"
#include "core/recording/detection_log.h"

namespace orvelune {

enum class ReportFormat { text, json, csv };

inline constexpr const char* CSV_HEADER = "file,frame,time_s,freq_hz,magnitude,band,verdict";

// The detections of one recording as rows of a report format: text lines,
// JSON objects separated by commas, or CSV rows of the file's name.
// Recordings bring them by the hundred thousand, so they are kept as they
// come (as the analysis runs, or afterwards from its log) in a log of
// records, a quarter of their text's bytes, and written as rows at the end.
class DetectionText {
public:
    DetectionText(ReportFormat format, const std::string& file);

    void add(int64_t frame, const std::vector<BandPeak>& peaks);
    void add(const Detection& detection);
    // Writes all that was added; CSV rows end with the field that
    // `band_fields` holds for their band's row of CHAKRA_FREQUENCY_BANDS
    // (empty when it holds none). Throws std::runtime_error when the log's
    // temporary file fails.
    void copy_to(std::ostream& out, const std::vector<std::string>& band_fields = {});

private:
    // The shortest text of the number last asked for, kept until another.
    struct KeptText {
        double value = 0;
        std::string text;  // empty until a number is asked for
        const std::string& of(double number);
    };
    static constexpr size_t FREQ_TEXTS = FRAME_SIZE / 2 + 1;  // a frame's bins

    // One row; the first of all has no separator before it.
    void append_row(const Detection& detection, bool first, const std::vector<std::string>& band_fields,
                    std::string& text);
    // The shortest text that reads back as `freq`, or null.
    const std::string& freq_text(double freq);

    ReportFormat format_;
    std::string file_field_;               // csv
    std::vector<std::string> band_names_;  // each band's label as the format writes it
    int64_t frame_of_texts_ = -1;          // the frame the next two are of
    std::string frame_text_;
    std::string start_text_;
    std::vector<KeptText> freq_texts_ = std::vector<KeptText>(FREQ_TEXTS);
    KeptText other_freq_text_;  // for a frequency off the bins
    KeptText magnitude_text_;   // loud sound brings row after row at the clip
    DetectionLog log_;
};

}  // namespace orvelune
