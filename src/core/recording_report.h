#pragma once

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

// A readable report: the file, its bands, tuning and every detection; the
// review after it when one is given.
void write_text_report(std::ostream& out, const RecordingAnalysis& analysis, const Review* review = nullptr);

// One JSON object on one line, with the key "review" (the review's text) when
// a review is given.
void write_json_report(std::ostream& out, const RecordingAnalysis& analysis, const Review* review = nullptr);
void write_json_error(std::ostream& out, const std::string& file, const std::string& error);

inline constexpr const char* CSV_HEADER = "file,frame,time_s,freq_hz,magnitude,band";
// One row per detection, without the header.
void write_csv_rows(std::ostream& out, const RecordingAnalysis& analysis);

}  // namespace orvelune
