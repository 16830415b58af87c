#include "core/analyze/analyze_command.h"

#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/analyze/progress_line.h"
#include "core/recording/audio_file_finder.h"
#include "core/report/library_summary.h"
#include "core/report/recording_report.h"
#include "core/review/recording_review.h"
#include "core/util/ordered_batches.h"

#ifndef ORVELUNE_VERSION
#define ORVELUNE_VERSION "unknown"
#endif

namespace orvelune {

namespace {

int whole_number(const std::string& option, const std::string& text, int least) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < least) {
        throw UsageError(option + " takes a whole number of at least " + std::to_string(least) + ", not '" + text +
                         "'");
    }
    return value;
}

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

bool is_command_word(const std::string& word) {
    return word == "analyze" || word == "--help" || word == "-h" || word == "--version";
}

std::string usage_text() {
    return "Usage: orvelune                  start the window program (its Input menu\n"
           "                                 also hears what this computer plays)\n"
           "       orvelune analyze [OPTION...] FILE|FOLDER...\n"
           "       orvelune --help | --version\n"
           "\n"
           "analyze reads each recording (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...) in\n"
           "frames of 16384 samples at 44100 Hz and reports its steady tones, which bands\n"
           "it holds (at their frequency, off it, only a louder tone's spill, or broadband\n"
           "sound passing through) and its concert pitch. A FOLDER is searched for audio\n"
           "files, however deep (hidden ones and linked folders left out), in the order\n"
           "of their names.\n"
           "Several files are analyzed at once, one to a thread; the reports keep the\n"
           "order. A terminal shows the progress on standard error.\n"
           "\n"
           "  --format FORMAT         text (default), json (one object per file per line),\n"
           "                          csv (one row per detection), summary (a table with\n"
           "                          a row per file) or summary-csv (that table as CSV)\n"
           "  --strength N            detection strength from 1 to 20: threshold 25000 x N\n"
           "                          (default 10). A frame's detections count only when\n"
           "                          one in eight bins over the threshold lies in a band,\n"
           "                          so a lower strength can find fewer, not more\n"
           "  --baseline FILE         subtract the mean spectrum of the first 30 frames of\n"
           "                          this silence recording, as the silence calibration\n"
           "                          does\n"
           "  --detections            list every detection in a text report too\n"
           "  --review                add each file's Chakra Activation Review (text, json)\n"
           "  --timeline DIR          draw each file's spectrogram with its detections into\n"
           "                          DIR/NAME.png\n"
           "  -j N                    threads to use (default: all cores)\n"
           "  -q, --quiet             no progress line\n"
           "  -v, --verbose           name the files in a folder that are not audio, and\n"
           "                          pass on what the decoders say\n"
           "  -h, --help              this text\n"
           "\n"
           "A FILE of - reads standard input, in any of those formats:\n"
           "  cat track.flac | orvelune analyze -\n"
           "\n"
           "Exit status: 0 when every file was analyzed, 1 when any failed or was read\n"
           "only in part (\"truncated: ...\"), 2 for bad usage.\n";
}

std::string version_text() {
    return std::string("orvelune ") + ORVELUNE_VERSION + "\n";
}

AnalyzeArguments parse_analyze_arguments(const std::vector<std::string>& words) {
    AnalyzeArguments arguments;
    bool options_end = false;
    for (size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (options_end || word == "-" || word.empty() || word[0] != '-') {
            arguments.files.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--help" || word == "-h") {
            arguments.help = true;
            return arguments;
        }
        if (word == "--review") {
            arguments.review = true;
            continue;
        }
        if (word == "--detections") {
            arguments.detections = true;
            continue;
        }
        if (word == "--quiet" || word == "-q") {
            arguments.quiet = true;
            continue;
        }
        if (word == "--verbose" || word == "-v") {
            arguments.verbose = true;
            continue;
        }
        // Options with a value take it as the next word or after '='.
        std::string name = word;
        std::string value;
        const size_t equals = word.find('=');
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (word.size() > 2 && word.compare(0, 2, "-j") == 0) {
            name = "-j";
            value = word.substr(2);
        } else if (word == "--format" || word == "--strength" || word == "--baseline" || word == "--timeline" ||
                   word == "-j") {
            if (at + 1 == words.size()) throw UsageError(word + " needs a value");
            value = words[++at];
        } else {
            throw UsageError("unknown option '" + word + "'");
        }
        if (name == "--format") {
            if (value != "text" && value != "json" && value != "csv" && value != "summary" && value != "summary-csv") {
                throw UsageError("--format takes text, json, csv, summary or summary-csv, not '" + value + "'");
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
            throw UsageError("unknown option '" + name + "'");
        }
    }
    if (arguments.files.empty()) throw UsageError("analyze needs at least one FILE");
    if (arguments.review && arguments.format != "text" && arguments.format != "json") {
        throw UsageError("--review goes with the text and json formats, not " + arguments.format);
    }
    return arguments;
}

std::string timeline_path(const std::string& dir, const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    return (std::filesystem::path(dir) / ((name.empty() ? std::string("recording") : name) + ".png")).string();
}

namespace {

// One recording on its way through: analyzed on one thread, reported in turn.
struct FileJob {
    size_t index = 0;
    std::string file;
    std::optional<DetectionText> detections;
    std::optional<RecordingAnalysis> analysis;
    std::string error;
};

// The recordings the arguments name: files as they are, folders walked.
// Folders that cannot be read, or hold no audio, are told on the way.
std::vector<std::string> recordings_named(const AnalyzeArguments& arguments, std::ostream& err, int& status) {
    std::vector<std::string> files;
    for (const std::string& word : arguments.files) {
        if (word == "-" || !is_folder(word)) {
            files.push_back(word);
            continue;
        }
        const FolderWalk walk = walk_folder(word);
        for (const std::string& unreadable : walk.unreadable) {
            err << "orvelune: " << unreadable << '\n';
            status = 1;
        }
        if (arguments.verbose) {
            for (const std::string& skipped : walk.skipped) err << "orvelune: " << skipped << ": not audio, skipped\n";
        }
        if (walk.files.empty()) {
            err << "orvelune: no audio files in " << word << '\n';
            status = 1;
        }
        files.insert(files.end(), walk.files.begin(), walk.files.end());
    }
    return files;
}

}  // namespace

int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const TimelineWriter& write_timeline, bool err_is_terminal, LibraryMessages* library_messages) {
    AnalysisOptions options;
    options.strength = arguments.strength;
    options.spectrogram = !arguments.timeline_dir.empty();
    options.keep_detections = false;
    if (!arguments.baseline.empty()) {
        // Without the baseline asked for, every result would be a different one.
        try {
            options.baseline = silence_baseline(arguments.baseline);
        } catch (const std::exception& error) {
            err << "orvelune: --baseline " << arguments.baseline << ": " << error.what() << std::endl;
            return 1;
        }
    }
    if (!arguments.timeline_dir.empty()) {
        // Said once, before any work, rather than once a file.
        std::error_code error;
        std::filesystem::create_directories(arguments.timeline_dir, error);
        if (!error && !std::filesystem::is_directory(arguments.timeline_dir, error)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (error) {
            err << "orvelune: --timeline " << arguments.timeline_dir << ": " << error.message() << std::endl;
            return 1;
        }
    }
    const bool summary = arguments.format == "summary" || arguments.format == "summary-csv";
    const ReportFormat format = arguments.format == "json"  ? ReportFormat::json
                                : arguments.format == "csv" ? ReportFormat::csv
                                                            : ReportFormat::text;
    const bool listed = !summary && (format != ReportFormat::text || arguments.detections);

    int status = 0;
    const std::vector<std::string> files = recordings_named(arguments, err, status);
    err.flush();
    ProgressLine lines(err, files.size(), err_is_terminal && !arguments.quiet);
    if (arguments.format == "csv") out << CSV_HEADER << '\n';
    if (arguments.format == "summary-csv") out << summary_csv_header() << '\n';

    // Several files go one to a thread; one file alone gets them all.
    const int threads =
        arguments.threads > 0 ? arguments.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    const int file_threads = std::max(1, std::min<int>(threads, int(files.size())));
    options.threads = files.size() == 1 ? threads : 1;

    // The files being read, so that a decoder's line can name its file.
    std::mutex reading_mutex;
    std::set<size_t> reading;
    if (library_messages) {
        library_messages->set_handler([&](const std::string& line) {
            if (!arguments.verbose) return;
            std::string file;
            {
                std::lock_guard<std::mutex> lock(reading_mutex);
                if (reading.size() == 1) file = files[*reading.begin()] + ": ";
            }
            lines.write_line("orvelune: " + file + "decoder: " + line);
        });
    }
    // The handler sees this run's state: it goes with the run, however that ends.
    struct ForgetHandler {
        LibraryMessages* messages;
        ~ForgetHandler() {
            if (messages) messages->set_handler(nullptr);
        }
    } forget_handler{library_messages};
    const auto read_by = [&](size_t index, bool now) {
        std::lock_guard<std::mutex> lock(reading_mutex);
        if (now) {
            reading.insert(index);
        } else {
            reading.erase(index);
        }
    };

    std::set<std::string> pictures;
    std::vector<LibraryRow> table;
    size_t next = 0;
    bool first = true;
    const auto fill = [&](FileJob& job) {
        if (next == files.size()) return false;
        job.index = next;
        job.file = files[next++];
        job.detections.reset();
        job.analysis.reset();
        job.error.clear();
        return true;
    };
    const auto make_worker = [&] {
        return [&](FileJob& job) {
            try {
                AnalysisOptions file_options = options;
                if (listed) {
                    DetectionText& detections = job.detections.emplace(format, job.file);
                    file_options.on_detections = [&detections](int64_t frame, const std::vector<BandPeak>& peaks) {
                        detections.add(frame, peaks);
                    };
                }
                const std::string name = std::filesystem::path(job.file).filename().string();
                file_options.progress = [&lines, &job, name](double done) { lines.update(job.index, name, done); };
                read_by(job.index, true);
                job.analysis.emplace(analyze_recording(job.file, file_options));
            } catch (const std::exception& error) {
                job.error = error.what();
                job.analysis.reset();
            }
            if (library_messages) library_messages->drain();
            read_by(job.index, false);
        };
    };
    const auto take = [&](FileJob& job) {
        lines.finished(job.index);
        if (job.analysis && !summary) {
            try {
                const std::optional<Review> review =
                    arguments.review ? std::optional<Review>(recording_review(*job.analysis)) : std::nullopt;
                if (format == ReportFormat::text && !first) out << '\n';
                write_report(out, format, *job.analysis, review ? &*review : nullptr,
                             listed ? &*job.detections : nullptr, listed);
                first = false;
            } catch (const std::exception& error) {
                job.error = error.what();
            }
        }
        if (job.analysis && !job.analysis->info.warning.empty()) {
            status = 1;
            out.flush();
            lines.write_line("orvelune: " + job.file + ": " + job.analysis->info.warning);
        }
        if (!job.error.empty()) {
            status = 1;
            out.flush();
            lines.write_line("orvelune: " + job.file + ": " + job.error);
            if (format == ReportFormat::json && !summary) write_json_error(out, job.file, job.error);
        }
        if (summary) {
            const LibraryRow row = job.analysis ? library_row(*job.analysis) : library_error_row(job.file, job.error);
            if (arguments.format == "summary-csv") {
                out << summary_csv_line(row) << '\n';
            } else {
                table.push_back(row);
            }
        }
        if (!job.analysis || !options.spectrogram) return;
        std::string path = timeline_path(arguments.timeline_dir, job.file);
        for (int n = 2; pictures.count(path); ++n) {
            path = timeline_path(arguments.timeline_dir, job.file + "-" + std::to_string(n));
        }
        pictures.insert(path);
        try {
            write_timeline(*job.analysis, path);
        } catch (const std::exception& error) {
            status = 1;
            out.flush();
            lines.write_line("orvelune: " + path + ": " + error.what());
        }
        job.analysis.reset();
        job.detections.reset();
    };
    process_in_order<FileJob>(file_threads, file_threads, fill, make_worker, take);
    lines.clear();
    if (arguments.format == "summary") out << summary_table(table);
    out.flush();
    return status;
}

int run_command_line(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                     const TimelineWriter& write_timeline, bool err_is_terminal, LibraryMessages* library_messages) {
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
    if (arguments.help) {
        out << usage_text();
        return 0;
    }
    return run_analyze(arguments, out, err, write_timeline, err_is_terminal, library_messages);
}

}  // namespace orvelune
