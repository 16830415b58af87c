#pragma once

#include <sys/types.h>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "recording_analysis.h"
#include "review.h"

namespace orvelune {

enum class ReportFormat { text, json, csv };

// The "Chakra Activation Review" of a recording, composed as Generate Review
// composes it: the band detections as hit counts, no latest peaks, and the
// recording's mean spectrum for the tuning verdict.
Review recording_review(const RecordingAnalysis& analysis);

// "3:05.12": minutes and seconds with two decimals.
std::string clock_text(double seconds);

// "A4 = 432.01 Hz (spread 0.8 ¢, 812 partials), tuned to 432 Hz", or that
// there were too few steady partials to tell.
std::string concert_pitch_text(const std::optional<ConcertPitch>& pitch);

// The report format a file name asks for by its extension (.json, .csv, any
// other: text).
ReportFormat format_for_file(const std::string& path);

// A whole report file of one recording: for csv with its header line.
std::string report_file_text(ReportFormat format, const RecordingAnalysis& analysis);

inline constexpr const char* CSV_HEADER = "file,frame,time_s,freq_hz,magnitude,band";

// The detections part of a report in one format, put together frame by frame
// (while the analysis runs, or afterwards from its log) in an unnamed
// temporary file: recordings bring them by the hundred thousand.
class DetectionText {
public:
    DetectionText(ReportFormat format, const std::string& file);
    ~DetectionText();
    DetectionText(const DetectionText&) = delete;
    DetectionText& operator=(const DetectionText&) = delete;

    void add(int64_t frame, const std::vector<BandPeak>& peaks);
    void add(const Detection& detection);
    // Writes all that was added. Throws std::runtime_error when the temporary
    // file fails.
    void copy_to(std::ostream& out);

private:
    // The temporary file is written in whole pieces of this size, each at a
    // multiple of it: the kernel then caches them in large pages, which it
    // fills, sends and frees in about half the time 64 KB pieces at odd
    // offsets take.
    static constexpr size_t kSpillAt = 1 << 18;
    void flush_when_full();
    // Writes the first `bytes` of text_ to the temporary file and drops them.
    void spill(size_t bytes);
    off_t send_to_descriptor(std::ostream& out, int descriptor);
    // A frame's detections share its texts, and a recording's detections
    // fall on a few hundred frequencies and often on the clipped magnitude:
    // each text is made once.
    void use_frame(int64_t frame);  // frame_part_ of this frame
    const std::string& frequency_part(double freq);
    void append_magnitude(double magnitude);

    ReportFormat format_;
    std::string file_field_;
    std::FILE* spill_;
    std::string text_;
    bool first_ = true;
    bool failed_ = false;
    int64_t part_frame_ = -1;
    std::string frame_part_;
    std::vector<std::pair<double, std::string>> frequency_parts_;  // by bin
    std::vector<std::string> band_parts_;
    std::string clipped_text_;
};

// The report of one recording: for text a readable report (the review after
// it when one is given), for json one object on one line (with the key
// "review" when a review is given), for csv one row per detection without the
// header. The detections come from `detections` when given, else from the
// analysis's log.
void write_report(std::ostream& out, ReportFormat format, const RecordingAnalysis& analysis,
                  const Review* review = nullptr, DetectionText* detections = nullptr);

void write_json_error(std::ostream& out, const std::string& file, const std::string& error);

}  // namespace orvelune
