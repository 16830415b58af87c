#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "core/recording/recording_analysis.h"
#include "core/report/detection_text.h"
#include "core/review/review.h"

namespace orvelune {

inline constexpr const char* TUNING_SHARE_LABEL = "Review's 432/440 Hz energy share (one bin each): ";

// "A4 = 432.01 Hz (spread 0.8 ¢, 812 partials): 432 tuning, +0.0 ¢, tuned to
// 432 Hz" (the nearest tuning standard and the offset from it; "tuned to"
// within 2 cents), or why
// the recording does not tell: "too few distinct notes: 440.0 and 528.0 Hz".
std::string concert_pitch_text(const RecordingAnalysis& analysis);
// The same of any held partials: "A4 = 441.53 Hz (spread 1.2 ¢, 40 partials):
// 440 tuning, +6.0 ¢", or why there is none.
std::string concert_pitch_text(const std::optional<ConcertPitch>& pitch, NoConcertPitch why,
                               const std::vector<double>& notes);

// The report format a file name asks for by its extension (.json, .csv, any
// other: text).
ReportFormat format_for_file(const std::string& path);

// A whole report file of one recording: for csv with its header line.
std::string report_file_text(ReportFormat format, const RecordingAnalysis& analysis);

// The report of one recording: for text a readable summary (its detections
// listed only with list_detections, the review after it when one is given),
// for json one object on one line (with the key "review" when a review is
// given), for csv one row per detection without the header. The detections
// come from `detections` when given, else from the analysis's log.
void write_report(std::ostream& out, ReportFormat format, const RecordingAnalysis& analysis,
                  const Review* review = nullptr, DetectionText* detections = nullptr, bool list_detections = false);

void write_json_error(std::ostream& out, const std::string& file, const std::string& error);

}  // namespace orvelune
