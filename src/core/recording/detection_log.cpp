/*
 * Spools detections to a temporary file and plays them back in order. Appended records gather in
 * buffered_, go to the file in batches, and for_each() flushes the remainder before it reads, so a
 * visit covers everything appended so far.
 */
#include "core/recording/detection_log.h"

#include <cstring>
#include <stdexcept>

#include "core/tones/band_summary.h"

namespace orvelune {

DetectionLog::DetectionLog(bool kept) : kept_(kept) {}

void DetectionLog::append(int64_t frame, const std::vector<BandPeak>& peaks) {
    for (const BandPeak& peak : peaks) append(Detection{frame, peak.freq, peak.mag, band_row(peak.band)});
}

void DetectionLog::append(const Detection& detection) {
    // One write per thousand records, not per record.
    constexpr size_t kWriteAt = 1024;
    // Counted before the check, so size() is right for a log that keeps nothing.
    ++count_;
    if (!kept_) return;
    buffered_.push_back({detection.frame, detection.freq, detection.magnitude, detection.band});
    if (buffered_.size() >= kWriteAt) write_buffered();
}

// Const because for_each() needs it; file_ and buffered_ are mutable for that reason.
void DetectionLog::write_buffered() const {
    if (buffered_.empty()) return;
    if (!file_) file_.emplace();
    file_->append(buffered_.data(), buffered_.size() * sizeof(Record));
    buffered_.clear();
}

void DetectionLog::for_each(const std::function<void(const Detection&)>& visit) const {
    // An empty log returns before the check below, so one that only counts throws only if it has
    // counted something.
    if (count_ == 0) return;
    if (!kept_) throw std::logic_error("the detections were only counted");
    static_assert(TemporaryFile::PIECE % sizeof(Record) == 0, "records come back whole");
    write_buffered();
    file_->read_back([&](const char* data, size_t bytes) {
        if (bytes % sizeof(Record) != 0) throw std::runtime_error("the temporary file of detections is cut short");
        for (size_t at = 0; at < bytes; at += sizeof(Record)) {
            Record record;
            // Copied out because `data` need not be aligned for a Record.
            std::memcpy(&record, data + at, sizeof record);
            visit({record.frame, record.freq, record.magnitude, int(record.band)});
        }
    });
}

}  // namespace orvelune
