/*
 * Gathers detections as fixed-size records in memory, spills them in batches to a temporary file
 * and replays them in the order they were added. The file is made at the first spill, so a log
 * that only counts has none. Writing is const because a replay must first flush what is still
 * buffered. A short write is remembered and reported at the next replay, not at the append.
 */
#include "detection_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "band_summary.h"

namespace orvelune {

DetectionLog::DetectionLog(bool kept) : kept_(kept) {}

DetectionLog::~DetectionLog() {
    if (file_) std::fclose(file_);
}

DetectionLog::DetectionLog(DetectionLog&& other) noexcept
    : kept_(other.kept_), file_(other.file_), buffered_(std::move(other.buffered_)), count_(other.count_),
      write_failed_(other.write_failed_) {
    // The source gives up the file, so its destructor cannot close the one taken here, and its
    // zero count makes for_each return at once.
    other.file_ = nullptr;
    other.buffered_.clear();
    other.count_ = 0;
}

DetectionLog& DetectionLog::operator=(DetectionLog&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        kept_ = other.kept_;
        file_ = other.file_;
        buffered_ = std::move(other.buffered_);
        count_ = other.count_;
        write_failed_ = other.write_failed_;
        other.file_ = nullptr;
        other.buffered_.clear();
        other.count_ = 0;
    }
    return *this;
}

void DetectionLog::append(int64_t frame, const std::vector<BandPeak>& peaks) {
    constexpr size_t kWriteAt = 1024;
    // Counted before the test of kept_, so a log that keeps nothing still has its total.
    count_ += long(peaks.size());
    if (!kept_) return;
    for (const BandPeak& peak : peaks) buffered_.push_back({frame, peak.freq, peak.mag, band_row(peak.band)});
    if (buffered_.size() >= kWriteAt) write_buffered();
}

void DetectionLog::write_buffered() const {
    if (buffered_.empty()) return;
    if (!file_) {
        file_ = std::tmpfile();
        if (!file_) throw std::runtime_error(std::string("cannot make a temporary file: ") + std::strerror(errno));
    }
    if (std::fwrite(buffered_.data(), sizeof(Record), buffered_.size(), file_) != buffered_.size()) {
        write_failed_ = true;
    }
    // Dropped even after a short write; write_failed_ then makes check_writes throw.
    buffered_.clear();
}

void DetectionLog::check_writes() const {
    write_buffered();
    if (write_failed_ || std::fflush(file_) != 0) {
        throw std::runtime_error("the temporary file of detections could not be written");
    }
}

void DetectionLog::for_each(const std::function<void(const Detection&)>& visit) const {
    // Past this line and the next, records are buffered or already in the file, so check_writes
    // has a file to flush.
    if (count_ == 0) return;
    if (!kept_) throw std::logic_error("the detections were only counted");
    check_writes();
    const long end = std::ftell(file_);
    std::rewind(file_);
    Record records[512];
    long left = count_;
    while (left > 0) {
        // 1200 records are read as 512, 512 and 176.
        const size_t want = size_t(std::min<long>(left, 512));
        const size_t got = std::fread(records, sizeof(Record), want, file_);
        if (got != want) {
            std::fseek(file_, end, SEEK_SET);
            throw std::runtime_error("the temporary file of detections could not be read back");
        }
        for (size_t i = 0; i < got; ++i) visit({records[i].frame, records[i].freq, records[i].magnitude, records[i].band});
        left -= long(got);
    }
    // Back to the end, so that later appends go after the records. The C library also requires
    // such a positioning call between reading and writing one stream.
    std::fseek(file_, end, SEEK_SET);
}

}  // namespace orvelune
