#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/detection/band_peak_finder.h"
#include "core/util/temporary_file.h"

namespace orvelune {

struct Detection {
    int64_t frame;
    double freq;
    double magnitude;
    int band;  // row of CHAKRA_FREQUENCY_BANDS
};

// Every detection of a recording in order, kept in a temporary file so that
// a recording of hours costs no more memory than one of minutes.
class DetectionLog {
public:
    // A log that is not `kept` only counts: for a caller that takes the
    // detections as they come and needs no second look.
    explicit DetectionLog(bool kept = true);

    void append(int64_t frame, const std::vector<BandPeak>& peaks);
    void append(const Detection& detection);
    long size() const { return count_; }
    // Calls `visit` for each detection in order. Throws std::runtime_error
    // when the temporary file cannot be written or read back, and
    // std::logic_error for a log that only counted.
    void for_each(const std::function<void(const Detection&)>& visit) const;

private:
    struct Record {
        int64_t frame;
        double freq;
        double magnitude;
        int64_t band;
    };
    void write_buffered() const;

    bool kept_;
    mutable std::optional<TemporaryFile> file_;  // made when the first records are written
    // Records not yet in the file: one write per thousand, not per record.
    mutable std::vector<Record> buffered_;
    long count_ = 0;
};

}  // namespace orvelune
