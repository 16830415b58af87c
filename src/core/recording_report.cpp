#include "recording_report.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

#include "config.h"
#include "number_format.h"
#include "peak_frequency.h"
#include "text_util.h"

namespace orvelune {

namespace {

std::string json_number(double value) { return std::isfinite(value) ? format_shortest(value) : "null"; }

std::string json_number(const std::optional<double>& value) { return value ? json_number(*value) : "null"; }

const FrequencyBand& band_of(int row) { return CHAKRA_FREQUENCY_BANDS[size_t(row)]; }

// Recordings bring detections by the hundred thousand: their lines are put
// together in one buffer and handed to the stream in large pieces.
class LineBuffer {
public:
    explicit LineBuffer(std::ostream& out) : out_(out) { text_.reserve(kFlushAt + 4096); }
    ~LineBuffer() { flush(); }
    LineBuffer& operator<<(const std::string& text) {
        text_ += text;
        return *this;
    }
    LineBuffer& operator<<(const char* text) {
        text_ += text;
        return *this;
    }
    LineBuffer& operator<<(char c) {
        text_ += c;
        return *this;
    }
    LineBuffer& operator<<(int64_t value) {
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    LineBuffer& number(double value) {
        if (!std::isfinite(value)) return *this << "null";
        char digits[32];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        return *this;
    }
    void end_line() {
        text_ += '\n';
        flush_when_full();
    }
    void flush_when_full() {
        if (text_.size() >= kFlushAt) flush();
    }
    void flush() {
        out_.write(text_.data(), std::streamsize(text_.size()));
        text_.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    std::ostream& out_;
    std::string text_;
};

std::vector<std::string> quoted_labels(const std::function<std::string(const std::string&)>& quote) {
    std::vector<std::string> labels;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) labels.push_back(quote(band.label));
    return labels;
}

std::string cents_text(double cents) {
    const bool below = cents < 0 && round_to_decimals(cents, 1) != 0.0;
    return std::string(below ? "-" : "+") + format_fixed(std::abs(cents), 1) + " \xC2\xA2";
}

std::string band_line(const RecordingAnalysis& analysis, const BandSummary& band) {
    std::string line = band_of(band.band).label + ": " + std::to_string(band.detections) + " detections in " +
                       std::to_string(band.frames) + (band.frames == 1 ? " frame, " : " frames, ") +
                       clock_text(analysis.frame_time_s(band.first_frame)) + " to " +
                       clock_text(analysis.frame_time_s(band.last_frame));
    if (band.peak_hz) {
        line += "; peak " + format_fixed(*band.peak_hz, 2) + " Hz";
        if (band.cents) line += ", " + cents_text(*band.cents);
    }
    line += "; " + format_fixed(band.prominence_db, 1) + " dB above its surroundings: " +
            (band.steady_tone() ? "steady tone" : "broadband");
    return line;
}

std::string concert_pitch_line(const std::optional<ConcertPitch>& pitch) {
    if (!pitch) return "too few steady partials to tell";
    std::string line = "A4 = " + format_fixed(pitch->a4_hz, 2) + " Hz (spread " + format_fixed(pitch->spread_cents, 1) +
                       " \xC2\xA2, " + std::to_string(pitch->tonal_peaks) + " partials)";
    if (pitch->nearest_hz) line += ", tuned to " + std::to_string(*pitch->nearest_hz) + " Hz";
    return line;
}

}  // namespace

Review recording_review(const RecordingAnalysis& analysis) {
    ReviewInputs inputs;
    inputs.frequency_counts = analysis.hit_counts();
    if (analysis.frames > 0) {
        inputs.latest_fft_freqs = analysis.freqs;
        inputs.latest_fft_mags = analysis.mean_spectrum;
    }
    std::ostringstream unused;
    return compose_review(inputs, unused);
}

std::string clock_text(double seconds) {
    const long minutes = long(std::floor(seconds / 60));
    const double rest = seconds - 60.0 * double(minutes);
    std::string second_text = format_fixed(rest, 2);
    if (rest < 10) second_text = "0" + second_text;
    return std::to_string(minutes) + ":" + second_text;
}

void write_text_report(std::ostream& out, const RecordingAnalysis& analysis, const Review* review) {
    const AudioFileInfo& info = analysis.info;
    out << analysis.file << '\n'
        << "  " << info.format << ", " << info.sample_rate << " Hz, " << info.channels
        << (info.channels == 1 ? " channel, " : " channels, ") << clock_text(info.duration_s) << ", "
        << analysis.frames << (analysis.frames == 1 ? " frame" : " frames") << '\n'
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
    out << "  Concert pitch: " << concert_pitch_line(analysis.concert_pitch) << '\n';
    out << "  Detections: " << analysis.detections.size() << '\n';
    analysis.detections.for_each([&](const Detection& detection) {
        out << "    " << clock_text(analysis.frame_time_s(detection.frame)) << "  frame " << detection.frame << "  "
            << format_fixed(detection.freq, 2) << " Hz  " << format_plain(detection.magnitude) << "  "
            << band_of(detection.band).label << '\n';
    });
    if (review) out << '\n' << review->display_text << '\n';
}

void write_json_report(std::ostream& out, const RecordingAnalysis& analysis, const Review* review) {
    const AudioFileInfo& info = analysis.info;
    out << "{\"file\":" << json_quoted(analysis.file) << ",\"sample_rate\":" << info.sample_rate
        << ",\"channels\":" << info.channels << ",\"duration_s\":" << json_number(info.duration_s)
        << ",\"frames\":" << analysis.frames << ",\"strength\":" << analysis.strength << ",\"detections\":[";
    bool first = true;
    {
        static const std::vector<std::string> labels = quoted_labels(json_quoted);
        LineBuffer buffer(out);
        analysis.detections.for_each([&](const Detection& detection) {
            buffer << (first ? "{\"frame\":" : ",{\"frame\":") << detection.frame << ",\"time_s\":";
            buffer.number(analysis.frame_time_s(detection.frame)) << ",\"freq_hz\":";
            buffer.number(detection.freq) << ",\"magnitude\":";
            buffer.number(detection.magnitude) << ",\"band\":" << labels[size_t(detection.band)] << '}';
            buffer.flush_when_full();
            first = false;
        });
    }
    out << "],\"bands\":[";
    first = true;
    for (const BandSummary& band : analysis.bands) {
        out << (first ? "" : ",") << "{\"band\":" << json_quoted(band_of(band.band).label)
            << ",\"color\":" << json_quoted(band_of(band.band).color) << ",\"detections\":" << band.detections
            << ",\"frames\":" << band.frames << ",\"first_s\":" << json_number(analysis.frame_time_s(band.first_frame))
            << ",\"last_s\":" << json_number(analysis.frame_time_s(band.last_frame))
            << ",\"peak_hz\":" << json_number(band.peak_hz) << ",\"cents\":" << json_number(band.cents)
            << ",\"prominence_db\":" << json_number(band.prominence_db) << '}';
        first = false;
    }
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

void write_json_error(std::ostream& out, const std::string& file, const std::string& error) {
    out << "{\"file\":" << json_quoted(file) << ",\"error\":" << json_quoted(error) << "}\n";
}

void write_csv_rows(std::ostream& out, const RecordingAnalysis& analysis) {
    static const std::vector<std::string> labels = quoted_labels(csv_field);
    const std::string file = csv_field(analysis.file) + ",";
    LineBuffer buffer(out);
    analysis.detections.for_each([&](const Detection& detection) {
        buffer << file << detection.frame << ',';
        buffer.number(analysis.frame_time_s(detection.frame)) << ',';
        buffer.number(detection.freq) << ',';
        buffer.number(detection.magnitude) << ',' << labels[size_t(detection.band)];
        buffer.end_line();
    });
}

}  // namespace orvelune
