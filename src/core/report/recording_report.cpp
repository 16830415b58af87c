/*
 * Writes the report of one recording as readable text, one line of JSON or CSV rows. write_report
 * chooses the format and makes sure there is a DetectionText wherever detections are to be listed,
 * taking the caller's or filling one from the analysis's log. write_text and write_json then
 * stream the analysis in a fixed order and let the detections write themselves in the middle, so
 * the rows never need to be held as one string. CSV consists of the detection rows alone, and its
 * header comes only from report_file_text.
 */
#include "core/report/recording_report.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "core/detection/config.h"
#include "core/review/recording_review.h"
#include "core/tones/band_summary.h"
#include "core/tones/pitch.h"
#include "core/tones/tone_texts.h"
#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

// The text report lists this many held notes; JSON has them all.
constexpr size_t MOST_NOTES_IN_TEXT = 20;

std::string json_number(double value) {
    // JSON has no way to write infinity or NaN, so they become null.
    return std::isfinite(value) ? format_shortest(value) : "null";
}

std::string json_number(const std::optional<double>& value) {
    // An absent value reads the same as one that is not finite: null.
    return value ? json_number(*value) : "null";
}

// A name that is not UTF-8 reads in "file" with U+FFFD for its odd bytes; so
// that no two files read alike, "file_bytes" then keeps every byte.
std::string file_bytes(const std::string& file) {
    // Begins with its own comma, so callers can put it straight after the "file" value whether or
    // not it is empty.
    return is_utf8(file) ? std::string() : ",\"file_bytes\":" + json_quoted(terminal_text(file));
}

const FrequencyBand& band_of(int row) {
    // Unchecked: the row must be a valid index of the table.
    return CHAKRA_FREQUENCY_BANDS[size_t(row)];
}

// "31.2 dB above its surroundings", or below them for a maximum in a dip.
std::string level_text(double prominence_db) {
    // The word carries the sign: -3.2 gives "3.2 dB below its surroundings".
    return format_fixed(std::abs(prominence_db), 1) + (prominence_db < 0 ? " dB below" : " dB above") +
           " its surroundings";
}

std::string band_line(const RecordingAnalysis& analysis, const BandSummary& band) {
    std::string line = band_of(band.band).label + ": " + std::to_string(band.detections) + " detections in " +
                       std::to_string(band.frames) + (band.frames == 1 ? " frame, " : " frames, ") +
                       clock_text(analysis.frame_time_s(band.first_frame)) + " to " +
                       clock_text(analysis.frame_time_s(band.last_frame));
    // Cents and level describe the peak, so they are left out with it, even if they are set.
    if (band.peak_hz) {
        line += "; peak " + format_fixed(*band.peak_hz, 2) + " Hz";
        if (band.cents) line += ", " + cents_text(*band.cents);
        if (band.prominence_db) line += ", " + level_text(*band.prominence_db);
    }
    return line + "; " + verdict_text(band);
}

std::string share_text(double share) {
    // The share is a fraction: 0.256 gives "26%".
    return format_fixed(100 * share, 0) + "%";
}

std::string tone_line(const RecordingAnalysis& analysis, const SteadyTone& tone) {
    std::string line = format_fixed(tone.freq_hz, 2) + " Hz: ";
    // Both are needed to name a band; with only one of them the tone reads as "in no band".
    if (tone.band && tone.cents) {
        line += band_of(*tone.band).label + ", " + cents_text(*tone.cents);
    } else {
        line += "in no band";
    }
    return line + "; " + share_text(tone.share) + " of the time, " +
           clock_text(analysis.frame_time_s(tone.first_frame)) + " to " +
           clock_text(analysis.frame_time_s(tone.last_frame)) + ", " + level_text(tone.prominence_db);
}

// "527.80 Hz (C5 +13.7 ¢), 0:01.20 to 0:05.40, 4.2 s: 528 Hz – Solar Plexus
// Chakra (3rd), at frequency (-0.6 ¢); vibrato ±40 ¢ at 5.8 Hz".
std::string note_line(const RecordingAnalysis& analysis, const HeldNote& note) {
    // The parenthesis opened here stays open for the second note name and is closed after it.
    std::string line = format_fixed(note.freq_hz, 2) + " Hz (" + note_text(note.freq_hz);
    // The note is named again from the recording's own A4 only if that differs enough to show at
    // two decimals: 0.004 Hz off adds nothing, 0.01 Hz off does.
    if (analysis.concert_pitch && std::abs(analysis.concert_pitch->a4_hz - STANDARD_A4_HZ) > 0.005) {
        line += "; " + note_text(note.freq_hz, analysis.concert_pitch->a4_hz) +
                " from A4 = " + format_fixed(analysis.concert_pitch->a4_hz, 2) + " Hz";
    }
    line += "), " + clock_text(note.start_s) + " to " + clock_text(note.end_s) + ", " +
            format_fixed(note.seconds(), 1) + " s: ";
    if (note.band) {
        // The second argument separates the band's label from its verdict.
        line += tone_band_text(*note.band, ", ");
    } else {
        line += "in no band";
    }
    return line + "; " + vibrato_text(note);
}

// "440.0 and 528.0 Hz", "396.0, 528.0 and 741.0 Hz".
std::string notes_text(const std::vector<double>& notes) {
    // Expects at least one note, as an empty list would leave only " Hz". That is why the
    // few_notes case tests for one before calling.
    std::string text;
    for (size_t i = 0; i < notes.size(); ++i) {
        // For three notes, the second is preceded by a comma and the third by "and".
        if (i > 0) text += i + 1 == notes.size() ? " and " : ", ";
        text += format_fixed(notes[i], 1);
    }
    return text + " Hz";
}

}  // namespace

std::string concert_pitch_text(const std::optional<ConcertPitch>& pitch, NoConcertPitch why,
                               const std::vector<double>& notes) {
    // The reason and the notes are read only when there is no pitch; with one they are ignored.
    if (!pitch) {
        switch (why) {
            case NoConcertPitch::few_partials:
                return "too few steady partials to tell";
            case NoConcertPitch::only_noise:
                return "no steady partials: only noise";
            case NoConcertPitch::few_notes:
                return notes.empty() ? "too few distinct notes" : "too few distinct notes: " + notes_text(notes);
            case NoConcertPitch::no_agreement:
                return "too few notes agree on one tuning: " + notes_text(notes);
            case NoConcertPitch::no_cluster:
                // Leaves the switch for the sentence below, which also answers for a value that
                // matches no case. Without a default, compilers can warn when a new reason is not
                // handled here.
                break;
        }
        return "no tuning stands out: the held partials spread as noise's would";
    }
    // The nearest standard is always named with its distance, while "tuned to" follows only when
    // nearest_hz is set: "A4 = 432.01 Hz (spread 0.8 ¢, 812 partials): 432 tuning, +0.0 ¢, tuned
    // to 432 Hz".
    std::string line = "A4 = " + format_fixed(pitch->a4_hz, 2) + " Hz (spread " + format_fixed(pitch->spread_cents, 1) +
                       " \xC2\xA2, " + std::to_string(pitch->partials) +
                       " partials): " + std::to_string(pitch->standard_hz) + " tuning, " +
                       cents_text(pitch->standard_cents);
    if (pitch->nearest_hz) line += ", tuned to " + std::to_string(*pitch->nearest_hz) + " Hz";
    return line;
}

std::string concert_pitch_text(const RecordingAnalysis& analysis) {
    return concert_pitch_text(analysis.concert_pitch, analysis.no_concert_pitch, analysis.distinct_notes_hz);
}

ReportFormat format_for_file(const std::string& path) {
    const auto ends_with = [&](const std::string& end) {
        // Without this test the comparison would read past the front of a path shorter than the
        // ending.
        if (path.size() < end.size()) return false;
        // Compares from the back and lowers only the path's letters, so the endings passed in must
        // be lower case. "Mix.JSON" asks for JSON, while "a.csv.txt" gets text.
        return std::equal(end.rbegin(), end.rend(), path.rbegin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    if (ends_with(".json")) return ReportFormat::json;
    if (ends_with(".csv")) return ReportFormat::csv;
    return ReportFormat::text;
}

std::string report_file_text(ReportFormat format, const RecordingAnalysis& analysis) {
    std::ostringstream text;
    // Written here because write_report leaves the header out, which lets several recordings share
    // one table.
    if (format == ReportFormat::csv) text << CSV_HEADER << '\n';
    write_report(text, format, analysis);
    return text.str();
}

namespace {

// Without a DetectionText only the number of detections is printed; without a review both it and
// the tuning share are left out.
void write_text(std::ostream& out, const RecordingAnalysis& analysis, const Review* review, DetectionText* detections) {
    const AudioFileInfo& info = analysis.info;
    out << terminal_text(analysis.file) << '\n'
        << "  " << info.format << ", " << info.sample_rate << " Hz, " << info.channels
        << (info.channels == 1 ? " channel, " : " channels, ") << clock_text(info.duration_s) << ", " << analysis.frames
        << (analysis.frames == 1 ? " frame" : " frames") << '\n';
    if (!info.warning.empty()) out << "  Warning: " << info.warning << '\n';
    out << "  Strength " << analysis.strength << ": threshold "
        << format_plain(THRESHOLD_PER_STRENGTH * analysis.strength) << '\n';
    if (analysis.tones.empty()) {
        out << "  Steady tones: none\n";
    } else {
        out << "  Steady tones:\n";
        for (const SteadyTone& tone : analysis.tones) out << "    " << tone_line(analysis, tone) << '\n';
    }
    if (analysis.notes.empty()) {
        out << "  Held notes: none\n";
    } else {
        out << "  Held notes:\n";
        // With 25 notes, 20 are listed and the line after them says "and 5 more".
        const size_t shown = std::min(analysis.notes.size(), MOST_NOTES_IN_TEXT);
        for (size_t i = 0; i < shown; ++i) out << "    " << note_line(analysis, analysis.notes[i]) << '\n';
        if (shown < analysis.notes.size()) {
            out << "    and " << analysis.notes.size() - shown << " more (every one in --format json)\n";
        }
    }
    if (!analysis.harmonics.empty()) {
        out << "  Partials of a note, not tones of their own:";
        for (size_t i = 0; i < analysis.harmonics.size(); ++i) {
            const auto& [tone, harmonic] = analysis.harmonics[i];
            // Only tone and harmonic are printed, on one line for the whole list, separated by
            // commas.
            out << (i == 0 ? " " : ", ") << format_fixed(tone.freq_hz, 2) << " Hz (" << harmonic_text(harmonic) << ")";
        }
        out << '\n';
    }
    if (analysis.bands.empty()) {
        out << "  Bands: none detected\n";
    } else {
        out << "  Bands:\n";
        for (const BandSummary& band : analysis.bands) out << "    " << band_line(analysis, band) << '\n';
    }
    out << "  Concert pitch: " << concert_pitch_text(analysis) << '\n';
    // The one-bin share belongs to the review: alone it reads as a second
    // answer to the concert pitch above it.
    if (const std::optional<TuningVerdict> tuning = review ? recording_tuning(analysis) : std::nullopt) {
        out << "  " << TUNING_SHARE_LABEL << tuning->message << " (" << tuning->confidence << " confidence)\n";
    }
    // The count comes from the analysis's log, even when the rows come from a DetectionText the
    // caller filled. The two must hold the same detections for the count to fit the list.
    out << "  Detections: " << analysis.detections.size();
    if (!detections) {
        out << (analysis.detections.size() > 0 ? " (listed with --detections)\n" : "\n");
    } else {
        // Ends the count's line first, since the rows end with a line break but do not begin with
        // one.
        out << '\n';
        detections->copy_to(out);
    }
    if (review) out << '\n' << review->display_text << '\n';
}

// The object is built piece by piece in the stream, so a key added here has to bring its own comma
// and stay outside the arrays. The detections are a reference because the JSON always lists them.
void write_json(std::ostream& out, const RecordingAnalysis& analysis, const Review* review, DetectionText& detections) {
    const AudioFileInfo& info = analysis.info;
    out << "{\"file\":" << json_quoted(analysis.file) << file_bytes(analysis.file)
        << ",\"sample_rate\":" << info.sample_rate << ",\"channels\":" << info.channels
        << ",\"duration_s\":" << json_number(info.duration_s) << ",\"frames\":" << analysis.frames;
    if (!info.warning.empty()) out << ",\"warning\":" << json_quoted(info.warning);
    out << ",\"strength\":" << analysis.strength << ",\"detections\":[";
    // The rows bring the commas between them, and with no detections the array simply stays empty.
    detections.copy_to(out);
    out << "],\"bands\":[";
    // Reset before each of the arrays below, so that their first object has no comma in front.
    bool first = true;
    for (const BandSummary& band : analysis.bands) {
        out << (first ? "" : ",") << "{\"band\":" << json_quoted(band_of(band.band).label)
            << ",\"color\":" << json_quoted(band_of(band.band).color) << ",\"detections\":" << band.detections
            << ",\"frames\":" << band.frames << ",\"first_s\":" << json_number(analysis.frame_time_s(band.first_frame))
            << ",\"last_s\":" << json_number(analysis.frame_time_s(band.last_frame))
            << ",\"peak_hz\":" << json_number(band.peak_hz) << ",\"cents\":" << json_number(band.cents)
            << ",\"prominence_db\":" << json_number(band.prominence_db)
            << ",\"verdict\":" << json_quoted(verdict_word(band.verdict));
        // The spill and harmonic keys appear only when they apply, unlike the peak keys above,
        // which are always there and may be null.
        if (band.spill_from_hz) {
            out << ",\"spill_from_hz\":" << json_number(band.spill_from_hz)
                << ",\"spill_from\":" << json_quoted(band.spill_from_note ? "held note" : "steady tone");
        }
        if (band.harmonic) {
            out << ",\"harmonic_of_hz\":" << json_number(band.harmonic->fundamental_hz)
                << ",\"harmonic\":" << band.harmonic->multiple;
        }
        // tone_hz and tone_cents hold either a steady tone or a held note, and band.note tells
        // which. For a held note the steady tone keys are null and the values go under the held
        // note keys instead.
        out << ",\"steady_tone_hz\":" << json_number(band.note ? std::nullopt : band.tone_hz)
            << ",\"steady_tone_cents\":" << json_number(band.note ? std::nullopt : band.tone_cents);
        if (band.note) {
            out << ",\"held_note_hz\":" << json_number(band.tone_hz)
                << ",\"held_note_cents\":" << json_number(band.tone_cents);
        }
        out << '}';
        first = false;
    }
    out << "],\"tones\":[";
    first = true;
    for (const SteadyTone& tone : analysis.tones) {
        // The seconds come from the tone's number of frames, not from its first and last times, so
        // they need not equal the difference of those two.
        out << (first ? "" : ",") << "{\"freq_hz\":" << json_number(tone.freq_hz)
            << ",\"seconds\":" << json_number(RecordingAnalysis::frames_duration_s(tone.frames))
            << ",\"share\":" << json_number(tone.share)
            << ",\"first_s\":" << json_number(analysis.frame_time_s(tone.first_frame))
            << ",\"last_s\":" << json_number(analysis.frame_time_s(tone.last_frame))
            << ",\"prominence_db\":" << json_number(tone.prominence_db)
            << ",\"band\":" << (tone.band ? json_quoted(band_of(*tone.band).label) : "null")
            << ",\"cents\":" << json_number(tone.cents) << '}';
        first = false;
    }
    out << "],\"notes\":[";
    first = true;
    for (const HeldNote& note : analysis.notes) {
        // Named from the standard A4 whatever the recording's own tuning is; the text report adds
        // the second name, the JSON does not.
        const NearestNote name = nearest_note(note.freq_hz, STANDARD_A4_HZ);
        out << (first ? "" : ",") << "{\"freq_hz\":" << json_number(note.freq_hz)
            << ",\"start_s\":" << json_number(note.start_s) << ",\"end_s\":" << json_number(note.end_s)
            << ",\"seconds\":" << json_number(note.seconds())
            << ",\"band\":" << (note.band ? json_quoted(band_of(note.band->band).label) : "null")
            << ",\"cents\":" << (note.band ? json_number(note.band->cents) : "null")
            << ",\"note\":" << json_quoted(name.name) << ",\"note_cents\":" << json_number(name.cents)
            << ",\"vibrato_cents\":" << json_number(note.vibrato_cents)
            << ",\"vibrato_hz\":" << json_number(note.vibrato_hz) << '}';
        first = false;
    }
    // Written with or without a review, unlike in the text report, and null when there is no
    // verdict.
    const std::optional<TuningVerdict> tuning = recording_tuning(analysis);
    out << "],\"tuning\":{\"verdict\":" << (tuning ? json_quoted(tuning->message) : "null")
        << ",\"confidence\":" << (tuning ? json_quoted(tuning->confidence) : "null") << ",\"concert_pitch\":";
    if (const auto& pitch = analysis.concert_pitch) {
        // This brace opens the concert pitch object, which the same branch closes. The tuning
        // object around it stays open until after the condition.
        out << "{\"a4_hz\":" << json_number(pitch->a4_hz) << ",\"spread_cents\":" << json_number(pitch->spread_cents)
            << ",\"tonal_peaks\":" << pitch->partials
            << ",\"nearest_hz\":" << (pitch->nearest_hz ? std::to_string(*pitch->nearest_hz) : "null")
            << ",\"standard_hz\":" << pitch->standard_hz << ",\"standard_cents\":" << json_number(pitch->standard_cents)
            << '}';
    } else {
        // Without a pitch the value is null, and the reason becomes a further key of the tuning
        // object.
        out << "null,\"concert_pitch_reason\":" << json_quoted(concert_pitch_text(analysis));
    }
    out << '}';
    if (review) out << ",\"review\":" << json_quoted(review->display_text);
    out << "}\n";
}

}  // namespace

void write_report(std::ostream& out, ReportFormat format, const RecordingAnalysis& analysis, const Review* review,
                  DetectionText* detections, bool list_detections) {
    // Only the text report can go without its detections; JSON and CSV always list them.
    const bool listed = format != ReportFormat::text || list_detections;
    // Declared outside the condition because detections may point into it until the report is
    // written.
    std::optional<DetectionText> from_log;
    if (!detections && listed) {
        from_log.emplace(format, analysis.file);
        // Reads the whole log into a second one in the report's format. This is skipped when the
        // caller has already gathered the detections.
        analysis.detections.for_each([&](const Detection& detection) { from_log->add(detection); });
        detections = &*from_log;
    }
    switch (format) {
        case ReportFormat::text:
            // Passes null when the list was not asked for, even if the caller supplied a
            // DetectionText.
            write_text(out, analysis, review, listed ? detections : nullptr);
            break;
        case ReportFormat::json:
            // Never null here: for this format listed is true, so a missing one was made above.
            write_json(out, analysis, review, *detections);
            break;
        case ReportFormat::csv: {
            // One entry per row of the band table, as copy_to looks verdicts up by band. A band
            // without a summary keeps an empty string, and its rows end in an empty field.
            std::vector<std::string> verdicts(CHAKRA_FREQUENCY_BANDS.size());
            for (const BandSummary& band : analysis.bands) verdicts[size_t(band.band)] = verdict_word(band.verdict);
            detections->copy_to(out, verdicts);
            break;
        }
    }
}

void write_json_error(std::ostream& out, const std::string& file, const std::string& error) {
    // Names the file with the same keys as a full report, so a reader of many lines can match
    // either kind and tell a failure by its "error" key.
    out << "{\"file\":" << json_quoted(file) << file_bytes(file) << ",\"error\":" << json_quoted(error) << "}\n";
}

}  // namespace orvelune
