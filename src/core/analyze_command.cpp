/*
 * Turns the words of a command line into analyses, reports and an exit status. run_command_line
 * answers help and version itself; for "analyze" it has the remaining words parsed into
 * AnalyzeArguments and hands them to run_analyze. Words that cannot be used are thrown as
 * UsageError during parsing and end in status 2, before any file is read. A failure with one file
 * is caught inside run_analyze, which remembers it in the status and goes on to the next. Reports
 * go to out, messages about failures to err.
 */
#include "analyze_command.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <set>

#include "recording_report.h"

#ifndef ORVELUNE_VERSION
// What version_text() shows when the build defines no version.
#define ORVELUNE_VERSION "unknown"
#endif

namespace orvelune {

namespace {

// from_chars stops at the first character that does not belong to the number, so the pointer check
// turns away "8x", while the error code turns away an empty text or a number too large for int.
// Leading spaces and a plus sign are refused as well.
int whole_number(const std::string& option, const std::string& text, int least) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < least) {
        throw UsageError(option + " takes a whole number of at least " + std::to_string(least) + ", not '" + text +
                         "'");
    }
    return value;
}

// The lower limit is left to whole_number; the upper one is checked here so that its message can
// give the reason.
int strength_of(const std::string& text) {
    const int strength = whole_number("--strength", text, 1);
    if (strength > MAX_STRENGTH) {
        throw UsageError("--strength takes 1 to " + std::to_string(MAX_STRENGTH) + ", not " + text +
                         ": above that the threshold passes the largest magnitude a bin can have, so nothing "
                         "could be detected");
    }
    return strength;
}

}  // namespace

// These are the same words that run_command_line accepts in first place, so a new command has to
// be added in both.
bool is_command_word(const std::string& word) {
    return word == "analyze" || word == "--help" || word == "-h" || word == "--version";
}

// Limits and defaults are typed into the text, so a change to MAX_STRENGTH or to an option's
// default has to be made here too.
std::string usage_text() {
    return "Usage: orvelune                  start the window program\n"
           "       orvelune analyze [OPTION...] FILE...\n"
           "       orvelune --help | --version\n"
           "\n"
           "analyze reads each recording (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...) in\n"
           "frames of 16384 samples at 44100 Hz and reports its steady tones, which bands\n"
           "it holds (at their frequency, off it, or only broadband sound passing\n"
           "through) and its concert pitch.\n"
           "\n"
           "  --format text|json|csv  report format (default text; json: one object per\n"
           "                          file per line; csv: one row per detection)\n"
           "  --strength N            detection strength from 1 to 20: threshold 25000 x N\n"
           "                          (default 10)\n"
           "  --baseline FILE         subtract the mean spectrum of the first 30 frames of\n"
           "                          this silence recording, as the silence calibration does\n"
           "  --detections            list every detection in a text report too\n"
           "  --review                add each file's Chakra Activation Review (text, json)\n"
           "  --timeline DIR          draw each file's spectrogram with its detections into\n"
           "                          DIR/NAME.png\n"
           "  -j N                    threads to use (default: all cores)\n"
           "\n"
           "A FILE of - reads standard input, through a pipe as WAV:\n"
           "  sox in.mp3 -t wav - | orvelune analyze -\n"
           "\n"
           "Exit status: 0 when every file was analyzed, 1 when any failed, 2 for bad usage.\n";
}

std::string version_text() {
    return std::string("orvelune ") + ORVELUNE_VERSION + "\n";
}

// Goes through the words once, left to right; files and options may be mixed, and an option given
// twice keeps its last value. The first unusable word throws. What depends on the whole line, such
// as --review with csv, is checked after the loop, so the order of options does not matter.
AnalyzeArguments parse_analyze_arguments(const std::vector<std::string>& words) {
    AnalyzeArguments arguments;
    bool options_end = false;
    for (size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // A lone "-" counts as a file, and so does an empty word; after "--" even "--review" is a
        // file name.
        if (options_end || word == "-" || word.empty() || word[0] != '-') {
            arguments.files.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--review") {
            arguments.review = true;
            continue;
        }
        if (word == "--detections") {
            arguments.detections = true;
            continue;
        }
        // Options with a value take it as the next word or after '='.
        std::string name = word;
        std::string value;
        // The split is at the first '=', so a value may contain more of them: "--baseline=a=b.wav"
        // gives the file "a=b.wav".
        const size_t equals = word.find('=');
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (word.size() > 2 && word.compare(0, 2, "-j") == 0) {
            // "-j4" gives "4"; "-j=4" gives "=4", which whole_number refuses.
            name = "-j";
            value = word.substr(2);
        } else if (word == "--format" || word == "--strength" || word == "--baseline" || word == "--timeline" ||
                   word == "-j") {
            if (at + 1 == words.size()) throw UsageError(word + " needs a value");
            // The next word is the value whatever it looks like: "--baseline --review" names a
            // file "--review". Moving `at` on keeps the loop from reading that word again.
            value = words[++at];
        } else {
            throw UsageError("unknown option '" + word + "'");
        }
        if (name == "--format") {
            if (value != "text" && value != "json" && value != "csv") {
                throw UsageError("--format takes text, json or csv, not '" + value + "'");
            }
            arguments.format = value;
        } else if (name == "--strength") {
            arguments.strength = strength_of(value);
        } else if (name == "--baseline") {
            arguments.baseline = value;
        } else if (name == "--timeline") {
            arguments.timeline_dir = value;
        } else if (name == "-j") {
            arguments.threads = whole_number(name, value, 1);
        } else {
            // Only the '=' form gets here, because its name has not been checked yet: "--review=1"
            // ends here.
            throw UsageError("unknown option '" + name + "'");
        }
    }
    if (arguments.files.empty()) throw UsageError("analyze needs at least one FILE");
    if (arguments.review && arguments.format == "csv") {
        throw UsageError("--review goes with the text and json formats, not csv");
    }
    return arguments;
}

// The file's own ending stays, so t3.mp3 and t3.wav give t3.mp3.png and t3.wav.png. A path that
// ends in a slash has no file name and gives recording.png.
std::string timeline_path(const std::string& dir, const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    return (std::filesystem::path(dir) / ((name.empty() ? std::string("recording") : name) + ".png")).string();
}

// Takes the files one after another through analysis, report and picture. A file whose analysis or
// report fails gets no picture; a picture that fails leaves its report standing. Either way the
// status becomes 1 and the loop goes on.
int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const TimelineWriter& write_timeline) {
    AnalysisOptions options;
    options.strength = arguments.strength;
    options.threads = arguments.threads;
    options.spectrogram = !arguments.timeline_dir.empty();
    if (!arguments.baseline.empty()) {
        // Without the baseline asked for, every result would be a different one.
        try {
            options.baseline = silence_baseline(arguments.baseline);
        } catch (const std::exception& error) {
            err << "orvelune: " << arguments.baseline << ": " << error.what() << std::endl;
            // Leaves before the CSV header is written, so out stays empty.
            return 1;
        }
    }
    const ReportFormat format = arguments.format == "json"  ? ReportFormat::json
                                : arguments.format == "csv" ? ReportFormat::csv
                                                            : ReportFormat::text;
    // Written once for the whole run, so that the rows of all files form one table.
    if (format == ReportFormat::csv) out << CSV_HEADER << '\n';

    int status = 0;
    std::set<std::string> pictures;
    bool first = true;
    for (const std::string& file : arguments.files) {
        std::optional<RecordingAnalysis> analysis;
        try {
            // JSON and CSV list the detections in any case, text only with --detections.
            const bool listed = format != ReportFormat::text || arguments.detections;
            DetectionText detections(format, file);
            AnalysisOptions file_options = options;
            if (listed) {
                // Called while analyze_recording runs, and holds `detections` by reference;
                // write_report reads the collected text afterwards, so the object has to outlive
                // both calls.
                file_options.on_detections = [&](int64_t frame, const std::vector<BandPeak>& peaks) {
                    detections.add(frame, peaks);
                };
            }
            file_options.keep_detections = false;
            analysis.emplace(analyze_recording(file, file_options));
            const std::optional<Review> review =
                arguments.review ? std::optional<Review>(recording_review(*analysis)) : std::nullopt;
            // The blank line separates text reports. `first` changes only after a report has been
            // written, so a failed first file puts no blank line at the top.
            if (format == ReportFormat::text && !first) out << '\n';
            write_report(out, format, *analysis, review ? &*review : nullptr, listed ? &detections : nullptr, listed);
            first = false;
        } catch (const std::exception& error) {
            status = 1;
            // Brings out the reports written so far before the message, which keeps them in order
            // where both streams end in the same place.
            out.flush();
            err << "orvelune: " << file << ": " << error.what() << std::endl;
            // Only JSON carries the failure among the reports too; for text and CSV it shows on
            // err and in the status.
            if (format == ReportFormat::json) write_json_error(out, file, error.what());
            continue;
        }
        if (!options.spectrogram) continue;
        std::string path = timeline_path(arguments.timeline_dir, file);
        // Files of the same name from different folders would share a picture: after a/t3.mp3 has
        // taken t3.mp3.png, b/t3.mp3 gets t3.mp3-2.png and a third one t3.mp3-3.png. Only names
        // used in this run count, not pictures already in the folder.
        for (int n = 2; pictures.count(path); ++n) {
            path = timeline_path(arguments.timeline_dir, file + "-" + std::to_string(n));
        }
        pictures.insert(path);
        try {
            // Does nothing when the folder exists. Inside the try, a folder that cannot be made is
            // reported like a failed picture and the remaining files are still analyzed.
            std::filesystem::create_directories(arguments.timeline_dir);
            write_timeline(*analysis, path);
        } catch (const std::exception& error) {
            status = 1;
            out.flush();
            err << "orvelune: " << path << ": " << error.what() << std::endl;
        }
    }
    out.flush();
    return status;
}

int run_command_line(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                     const TimelineWriter& write_timeline) {
    // Help that was asked for goes to out with status 0; a command line without words is bad
    // usage, so the same text goes to err with status 2.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        (words.empty() ? err : out) << usage_text();
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "--version") {
        out << version_text();
        return 0;
    }
    if (words[0] != "analyze") {
        err << "orvelune: unknown command '" << words[0] << "'\n" << usage_text();
        return 2;
    }
    AnalyzeArguments arguments;
    try {
        arguments = parse_analyze_arguments(std::vector<std::string>(words.begin() + 1, words.end()));
    } catch (const UsageError& error) {
        err << "orvelune analyze: " << error.what() << "\nTry 'orvelune --help'.\n";
        return 2;
    }
    return run_analyze(arguments, out, err, write_timeline);
}

}  // namespace orvelune
