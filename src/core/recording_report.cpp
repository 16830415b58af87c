/*
 * Writes a RecordingAnalysis as text, JSON or CSV. write_report takes the detections' text from
 * the caller or makes it from the log, then passes it to the writer for the format, which sets it
 * among the summaries; CSV consists of that text alone. The review is composed separately from the
 * hit counts and the mean spectrum, and goes into a report only when the caller passes it in.
 */
#include "recording_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "band_summary.h"
#include "config.h"
#include "number_format.h"
#include "peak_frequency.h"
#include "text_util.h"

namespace orvelune {

namespace {

std::string json_number(double value) {
    // JSON has no way to write infinity or NaN.
    return std::isfinite(value) ? format_shortest(value) : "null";
}

std::string json_number(const std::optional<double>& value) {
    return value ? json_number(*value) : "null";
}

// The row is not checked, so it must be an index into the band table.
const FrequencyBand& band_of(int row) {
    return CHAKRA_FREQUENCY_BANDS[size_t(row)];
}

std::string band_line(const RecordingAnalysis& analysis, const BandSummary& band) {
    // Both times are the beginnings of frames, so a band found in a single frame shows the same
    // time twice.
    std::string line = band_of(band.band).label + ": " + std::to_string(band.detections) + " detections in " +
                       std::to_string(band.frames) + (band.frames == 1 ? " frame, " : " frames, ") +
                       clock_text(analysis.frame_time_s(band.first_frame)) + " to " +
                       clock_text(analysis.frame_time_s(band.last_frame));
    if (band.peak_hz) {
        line += "; peak " + format_fixed(*band.peak_hz, 2) + " Hz";
        // Cents are given only beside a peak; a band without one goes straight on to its
        // prominence.
        if (band.cents) line += ", " + cents_text(*band.cents);
    }
    line += "; " + format_fixed(band.prominence_db, 1) +
            " dB above its surroundings: " + (band.steady_tone() ? "steady tone" : "broadband");
    return line;
}

}  // namespace

std::string concert_pitch_text(const std::optional<ConcertPitch>& pitch) {
    if (!pitch) return "too few steady partials to tell";
    // The two escaped bytes are the cent sign in UTF-8.
    std::string line = "A4 = " + format_fixed(pitch->a4_hz, 2) + " Hz (spread " + format_fixed(pitch->spread_cents, 1) +
                       " \xC2\xA2, " + std::to_string(pitch->tonal_peaks) + " partials)";
    if (pitch->nearest_hz) line += ", tuned to " + std::to_string(*pitch->nearest_hz) + " Hz";
    return line;
}

ReportFormat format_for_file(const std::string& path) {
    const auto ends_with = [&](const std::string& end) {
        if (path.size() < end.size()) return false;
        // Compares from the back and lowers only the path's letters, so the endings passed in must
        // be in lower case: "Take.JSON" counts as JSON. The cast matters because tolower is
        // undefined for negative values.
        return std::equal(end.rbegin(), end.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    if (ends_with(".json")) return ReportFormat::json;
    if (ends_with(".csv")) return ReportFormat::csv;
    // Any other ending, or none, gives text.
    return ReportFormat::text;
}

std::string report_file_text(ReportFormat format, const RecordingAnalysis& analysis) {
    std::ostringstream text;
    // write_report puts out CSV rows without the header, so a file of its own needs it first. The
    // rows come from the log, which must therefore have kept its detections.
    if (format == ReportFormat::csv) text << CSV_HEADER << '\n';
    write_report(text, format, analysis);
    return text.str();
}

Review recording_review(const RecordingAnalysis& analysis) {
    ReviewInputs inputs;
    inputs.frequency_counts = analysis.hit_counts();
    // Without a frame the mean spectrum is empty while freqs is filled, so neither is handed over.
    if (analysis.frames > 0) {
        inputs.latest_fft_freqs = analysis.freqs;
        inputs.latest_fft_mags = analysis.mean_spectrum;
    }
    // compose_review asks for a stream; what it writes there is dropped, and only the returned
    // review is used.
    std::ostringstream unused;
    return compose_review(inputs, unused);
}

namespace {

// The detections must have been made for the text format, as they are copied in unchanged. A null
// review is left out.
void write_text(std::ostream& out, const RecordingAnalysis& analysis, const Review* review, DetectionText& detections) {
    const AudioFileInfo& info = analysis.info;
    out << analysis.file << '\n'
        << "  " << info.format << ", " << info.sample_rate << " Hz, " << info.channels
        << (info.channels == 1 ? " channel, " : " channels, ") << clock_text(info.duration_s) << ", " << analysis.frames
        << (analysis.frames == 1 ? " frame" : " frames") << '\n'
        << "  Strength " << analysis.strength << ": threshold "
        << format_plain(THRESHOLD_PER_STRENGTH * analysis.strength) << '\n';
    if (analysis.bands.empty()) {
        out << "  Bands: none detected\n";
    } else {
        out << "  Bands:\n";
        for (const BandSummary& band : analysis.bands) out << "    " << band_line(analysis, band) << '\n';
    }
    if (analysis.tuning) {
        out << "  Tuning (" << analysis.tuning->confidence << "): " << analysis.tuning->message << '\n';
    }
    out << "  Concert pitch: " << concert_pitch_text(analysis.concert_pitch) << '\n';
    out << "  Detections: " << analysis.detections.size() << '\n';
    detections.copy_to(out);
    if (review) out << '\n' << review->display_text << '\n';
}

void write_json(std::ostream& out, const RecordingAnalysis& analysis, const Review* review, DetectionText& detections) {
    const AudioFileInfo& info = analysis.info;
    out << "{\"file\":" << json_quoted(analysis.file) << ",\"sample_rate\":" << info.sample_rate
        << ",\"channels\":" << info.channels << ",\"duration_s\":" << json_number(info.duration_s)
        << ",\"frames\":" << analysis.frames << ",\"strength\":" << analysis.strength << ",\"detections\":[";
    // Copied straight into the array, so the text has to bring its own commas between detections.
    detections.copy_to(out);
    out << "],\"bands\":[";
    // Every band but the first is preceded by a comma, so an empty list gives a valid empty array.
    bool first = true;
    for (const BandSummary& band : analysis.bands) {
        out << (first ? "" : ",") << "{\"band\":" << json_quoted(band_of(band.band).label)
            << ",\"color\":" << json_quoted(band_of(band.band).color) << ",\"detections\":" << band.detections
            << ",\"frames\":" << band.frames << ",\"first_s\":" << json_number(analysis.frame_time_s(band.first_frame))
            << ",\"last_s\":" << json_number(analysis.frame_time_s(band.last_frame))
            << ",\"peak_hz\":" << json_number(band.peak_hz) << ",\"cents\":" << json_number(band.cents)
            << ",\"prominence_db\":" << json_number(band.prominence_db) << '}';
        first = false;
    }
    // Without a verdict the keys stay and hold null, so readers find the same shape each time. The
    // review's key, by contrast, is absent when there is no review.
    out << "],\"tuning\":{\"verdict\":" << (analysis.tuning ? json_quoted(analysis.tuning->message) : "null")
        << ",\"confidence\":" << (analysis.tuning ? json_quoted(analysis.tuning->confidence) : "null")
        << ",\"concert_pitch\":";
    if (const auto& pitch = analysis.concert_pitch) {
        out << "{\"a4_hz\":" << json_number(pitch->a4_hz) << ",\"spread_cents\":" << json_number(pitch->spread_cents)
            << ",\"tonal_peaks\":" << pitch->tonal_peaks
            << ",\"nearest_hz\":" << (pitch->nearest_hz ? std::to_string(*pitch->nearest_hz) : "null") << '}';
    } else {
        out << "null";
    }
    out << '}';
    if (review) out << ",\"review\":" << json_quoted(review->display_text);
    out << "}\n";
}

}  // namespace

void write_report(std::ostream& out, ReportFormat format, const RecordingAnalysis& analysis, const Review* review,
                  DetectionText* detections) {
    // Declared outside the block because detections points to it until the report is written.
    std::optional<DetectionText> from_log;
    // An analysis made with keep_detections off has only counted its detections, so its caller
    // must pass the text in.
    if (!detections) {
        from_log.emplace(format, analysis.file);
        analysis.detections.for_each([&](const Detection& detection) { from_log->add(detection); });
        detections = &*from_log;
    }
    switch (format) {
        case ReportFormat::text:
            write_text(out, analysis, review, *detections);
            break;
        case ReportFormat::json:
            write_json(out, analysis, review, *detections);
            break;
        case ReportFormat::csv:
            // The summaries and the review have no place in the rows and are not written.
            detections->copy_to(out);
            break;
    }
}

// Uses the same "file" key as a report, so a reader can tell which recording failed.
void write_json_error(std::ostream& out, const std::string& file, const std::string& error) {
    out << "{\"file\":" << json_quoted(file) << ",\"error\":" << json_quoted(error) << "}\n";
}

}  // namespace orvelune
