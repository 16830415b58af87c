#include "recording_report.h"

#include <sys/sendfile.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>
#include <ext/stdio_sync_filebuf.h>

#include <charconv>
#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "band_summary.h"
#include "config.h"
#include "number_format.h"
#include "peak_frequency.h"
#include "text_util.h"

namespace orvelune {

namespace {

std::string json_number(double value) { return std::isfinite(value) ? format_shortest(value) : "null"; }

std::string json_number(const std::optional<double>& value) { return value ? json_number(*value) : "null"; }

// The file descriptor a stream writes to, when its buffer is one of the C++
// library's own over a descriptor or a C stream (as std::cout's is); -1 for
// any other.
int descriptor_of(std::ostream& out) {
    std::streambuf* const buffer = out.rdbuf();
    if (auto* file = dynamic_cast<__gnu_cxx::stdio_filebuf<char>*>(buffer)) return file->fd();
    if (auto* file = dynamic_cast<__gnu_cxx::stdio_sync_filebuf<char>*>(buffer)) return fileno(file->file());
    return -1;
}

const FrequencyBand& band_of(int row) { return CHAKRA_FREQUENCY_BANDS[size_t(row)]; }

void append_number(std::string& text, double value) {
    if (!std::isfinite(value)) {
        text += "null";
        return;
    }
    char digits[32];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void append_number(std::string& text, int64_t value) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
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

}  // namespace

std::string concert_pitch_text(const std::optional<ConcertPitch>& pitch) {
    if (!pitch) return "too few steady partials to tell";
    std::string line = "A4 = " + format_fixed(pitch->a4_hz, 2) + " Hz (spread " + format_fixed(pitch->spread_cents, 1) +
                       " \xC2\xA2, " + std::to_string(pitch->tonal_peaks) + " partials)";
    if (pitch->nearest_hz) line += ", tuned to " + std::to_string(*pitch->nearest_hz) + " Hz";
    return line;
}

ReportFormat format_for_file(const std::string& path) {
    const auto ends_with = [&](const std::string& end) {
        if (path.size() < end.size()) return false;
        return std::equal(end.rbegin(), end.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    if (ends_with(".json")) return ReportFormat::json;
    if (ends_with(".csv")) return ReportFormat::csv;
    return ReportFormat::text;
}

std::string report_file_text(ReportFormat format, const RecordingAnalysis& analysis) {
    std::ostringstream text;
    if (format == ReportFormat::csv) text << CSV_HEADER << '\n';
    write_report(text, format, analysis);
    return text.str();
}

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
    if (seconds < 0) return "-" + clock_text(-seconds);
    const long minutes = long(std::floor(seconds / 60));
    const double rest = seconds - 60.0 * double(minutes);
    std::string second_text = format_fixed(rest, 2);
    if (rest < 10) second_text = "0" + second_text;
    return std::to_string(minutes) + ":" + second_text;
}

DetectionText::DetectionText(ReportFormat format, const std::string& file)
    : format_(format), file_field_(csv_field(file) + ","), spill_(std::tmpfile()) {
    if (!spill_) throw std::runtime_error(std::string("cannot make a temporary file: ") + std::strerror(errno));
    text_.reserve(kSpillAt + 4096);
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        switch (format_) {
            case ReportFormat::json:
                band_parts_.push_back(",\"band\":" + json_quoted(band.label) + "}");
                break;
            case ReportFormat::csv:
                band_parts_.push_back("," + csv_field(band.label) + "\n");
                break;
            case ReportFormat::text:
                band_parts_.push_back("  " + band.label + "\n");
                break;
        }
    }
}

DetectionText::~DetectionText() { std::fclose(spill_); }

void DetectionText::add(int64_t frame, const std::vector<BandPeak>& peaks) {
    for (const BandPeak& peak : peaks) add(Detection{frame, peak.freq, peak.mag, band_row(peak.band)});
}

// A detection's text is its frame's part, its frequency's part, the magnitude
// and its band's part; all but the magnitude are made once.
void DetectionText::add(const Detection& detection) {
    use_frame(detection.frame);
    if (format_ == ReportFormat::json && !first_) text_ += ',';
    text_ += frame_part_;
    text_ += frequency_part(detection.freq);
    append_magnitude(detection.magnitude);
    text_ += band_parts_[size_t(detection.band)];
    first_ = false;
    flush_when_full();
}

void DetectionText::use_frame(int64_t frame) {
    if (frame == part_frame_) return;
    part_frame_ = frame;
    const double start = frame_start_s(frame);
    frame_part_.clear();
    switch (format_) {
        case ReportFormat::json:
            frame_part_ += "{\"frame\":";
            append_number(frame_part_, frame);
            frame_part_ += ",\"time_s\":";
            append_number(frame_part_, start);
            frame_part_ += ",\"freq_hz\":";
            break;
        case ReportFormat::csv:
            frame_part_ += file_field_;
            append_number(frame_part_, frame);
            frame_part_ += ',';
            append_number(frame_part_, start);
            frame_part_ += ',';
            break;
        case ReportFormat::text:
            frame_part_ += "    " + clock_text(start) + "  frame ";
            append_number(frame_part_, frame);
            frame_part_ += "  ";
            break;
    }
}

const std::string& DetectionText::frequency_part(double freq) {
    const auto part_of = [&] {
        if (format_ == ReportFormat::text) return format_fixed(freq, 2) + " Hz  ";
        std::string part;
        append_number(part, freq);
        return part + (format_ == ReportFormat::json ? ",\"magnitude\":" : ",");
    };
    // One slot per bin up to the highest seen (the bands lie low), and slot 0
    // for anything off the bins.
    const double bin = std::round(freq * FRAME_SIZE / SAMPLE_RATE);
    const size_t slot = bin >= 1 && bin < FRAME_SIZE / 2 ? size_t(bin) : 0;
    if (slot >= frequency_parts_.size()) frequency_parts_.resize(slot + 1, {std::nan(""), std::string()});
    std::pair<double, std::string>& cached = frequency_parts_[slot];
    if (cached.first != freq) cached = {freq, part_of()};
    return cached.second;
}

void DetectionText::append_magnitude(double magnitude) {
    const auto append = [&](std::string& text) {
        if (format_ == ReportFormat::text) {
            text += format_plain(magnitude);
        } else {
            append_number(text, magnitude);
        }
    };
    if (magnitude != MAGNITUDE_CLIP) {
        append(text_);
        return;
    }
    if (clipped_text_.empty()) append(clipped_text_);
    text_ += clipped_text_;
}

void DetectionText::flush_when_full() {
    if (text_.size() >= kSpillAt) spill(kSpillAt);
}

void DetectionText::spill(size_t bytes) {
    const int descriptor = fileno(spill_);
    for (size_t done = 0; done < bytes && !failed_;) {
        const ssize_t wrote = ::write(descriptor, text_.data() + done, bytes - done);
        if (wrote > 0) {
            done += size_t(wrote);
        } else if (!(wrote < 0 && errno == EINTR)) {
            failed_ = true;
        }
    }
    text_.erase(0, bytes);
}

void DetectionText::copy_to(std::ostream& out) {
    spill(text_.size());
    if (failed_) throw std::runtime_error("the temporary file of detections failed");
    off_t at = 0;
    const int descriptor = descriptor_of(out);
    if (descriptor >= 0) at = send_to_descriptor(out, descriptor);
    if (std::fseek(spill_, long(at), SEEK_SET) != 0) {
        throw std::runtime_error("the temporary file of detections could not be read back");
    }
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, spill_)) > 0;) out.write(block, std::streamsize(got));
    if (std::ferror(spill_)) throw std::runtime_error("the temporary file of detections could not be read back");
    std::fseek(spill_, 0, SEEK_END);
}

// The kernel moves the text from the temporary file to the stream's file
// without it passing through this process: a few milliseconds less for a long
// recording. Returns how far it got; the rest goes the ordinary way, which
// also meets any error again and reports it as before.
off_t DetectionText::send_to_descriptor(std::ostream& out, int descriptor) {
    out.flush();
    const int from = fileno(spill_);
    const off_t end = lseek(from, 0, SEEK_END);
    off_t at = 0;
    while (out && at < end) {
        const ssize_t sent = sendfile(descriptor, from, &at, size_t(end - at));
        if (sent > 0 || (sent < 0 && errno == EINTR)) continue;
        break;
    }
    return at;
}

namespace {

void write_text(std::ostream& out, const RecordingAnalysis& analysis, const Review* review,
                DetectionText& detections) {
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
    out << "  Concert pitch: " << concert_pitch_text(analysis.concert_pitch) << '\n';
    out << "  Detections: " << analysis.detections.size() << '\n';
    detections.copy_to(out);
    if (review) out << '\n' << review->display_text << '\n';
}

void write_json(std::ostream& out, const RecordingAnalysis& analysis, const Review* review,
                DetectionText& detections) {
    const AudioFileInfo& info = analysis.info;
    out << "{\"file\":" << json_quoted(analysis.file) << ",\"sample_rate\":" << info.sample_rate
        << ",\"channels\":" << info.channels << ",\"duration_s\":" << json_number(info.duration_s)
        << ",\"frames\":" << analysis.frames << ",\"strength\":" << analysis.strength << ",\"detections\":[";
    detections.copy_to(out);
    out << "],\"bands\":[";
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
    std::optional<DetectionText> from_log;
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
            detections->copy_to(out);
            break;
    }
}

void write_json_error(std::ostream& out, const std::string& file, const std::string& error) {
    out << "{\"file\":" << json_quoted(file) << ",\"error\":" << json_quoted(error) << "}\n";
}

}  // namespace orvelune
