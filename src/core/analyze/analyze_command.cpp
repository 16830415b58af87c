/*
 * Runs the command line: it picks the action by the first word and, for analyze, reads several
 * recordings at once while reporting them in order. run_analyze() settles the options, the list of
 * files and the number of threads, then gives process_in_order() three steps: fill hands out the
 * next file, a worker analyzes it into a FileJob, and take writes its report, errors and picture.
 * The steps share run_analyze()'s local state by reference. A recording that fails sets the exit
 * status to 1 and the run goes on; failing standard output or a stop signal ends it.
 */
#include "core/analyze/analyze_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

#include "core/analyze/progress_line.h"
#include "core/recording/audio_file_finder.h"
#include "core/report/library_summary.h"
#include "core/report/recording_report.h"
#include "core/review/recording_review.h"
#include "core/util/fd_io.h"
#include "core/util/fd_stream.h"
#include "core/util/ordered_batches.h"
#include "core/util/text_util.h"

namespace orvelune {

// Only the last part of the path counts, so a/x.wav and b/x.wav give the same picture path;
// run_analyze() tells them apart.
std::string timeline_path(const std::string& dir, const std::string& file) {
    std::string name = std::filesystem::path(file).filename().string();
    if (name.empty()) name = "recording";
    // A name of up to 255 bytes, as file systems take: a longer one keeps its
    // start and, to stay apart from others with the same start, a digest of
    // the whole.
    constexpr size_t LONGEST_NAME = 255 - 4;
    if (name.size() > LONGEST_NAME) {
        char digest[10];
        // The mask leaves 32 bits, hence exactly eight hex digits: with the dash and the final NUL
        // they fill the ten bytes.
        std::snprintf(digest, sizeof digest, "-%08zx", std::hash<std::string>()(name) & 0xFFFFFFFFu);
        // A 300-byte name keeps 242 bytes, and 9 of digest and 4 of ".png" bring it to 255. The
        // loop then steps back while the first byte dropped is a UTF-8 continuation byte, so that
        // no character is cut in half.
        size_t keep = LONGEST_NAME - 9;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
        name = name.substr(0, keep) + digest;
    }
    return (std::filesystem::path(dir) / (name + ".png")).string();
}

namespace {

// One recording on its way through: analyzed on one thread, reported in turn.
struct FileJob {
    size_t index = 0;
    std::string file;
    std::optional<DetectionText> detections;
    // Empty after a failure, with the reason in error, and after a stop, with error empty; take
    // tells the two apart by that.
    std::optional<RecordingAnalysis> analysis;
    std::string error;
};

// Reports come out in the order of the files, but a thread that finishes a
// short file goes on to the next while a longer one before it is still being
// read: up to this many files a thread are out at once.
constexpr int FILES_IN_FLIGHT_PER_THREAD = 2;

// A write to standard output failed: the run ends.
struct OutputFailed {};

// The recordings the arguments name: files as they are, folders walked.
// Folders that cannot be read, or hold no audio, are told on the way.
std::vector<std::string> recordings_named(const AnalyzeArguments& arguments, ProgressLine& lines, int& status) {
    std::vector<std::string> files;
    for (const std::string& word : arguments.files) {
        // A name that is no folder goes through even if nothing is there: its own analysis then
        // fails and is reported in its place. Testing for "-" first keeps standard input from
        // being taken for a folder of that name.
        if (word == "-" || !is_folder(word)) {
            files.push_back(word);
            continue;
        }
        const FolderWalk walk = walk_folder(word);
        for (const std::string& unreadable : walk.unreadable) {
            lines.write_line("orvelune: " + unreadable);
            status = 1;
        }
        if (arguments.verbose) {
            for (const std::string& skipped : walk.skipped) {
                lines.write_line("orvelune: " + skipped + ": not audio, skipped");
            }
        }
        if (walk.files.empty()) {
            lines.write_line("orvelune: no audio files in " + word);
            status = 1;
        }
        files.insert(files.end(), walk.files.begin(), walk.files.end());
    }
    return files;
}

// The names a --files-from list holds, in order, without empty ones. Throws
// std::runtime_error with the reason it cannot be read.
std::vector<std::string> names_listed(const std::string& list, bool null_separated) {
    const int fd = list == "-" ? STDIN_FILENO : ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    std::string text;
    const int error = read_all(fd, text);
    if (fd != STDIN_FILENO) ::close(fd);
    if (error != 0) throw std::runtime_error(std::strerror(error));
    std::vector<std::string> names;
    const char end = null_separated ? '\0' : '\n';
    // "a", two line ends and "b" give a and b: the empty stretch is passed over, and the last name
    // needs no end mark.
    for (size_t at = 0; at < text.size();) {
        size_t next = text.find(end, at);
        if (next == std::string::npos) next = text.size();
        if (next > at) names.push_back(text.substr(at, next - at));
        at = next + 1;
    }
    return names;
}

// More threads than this only wait for each other.
int most_threads() {
    return 4 * processor_cores();
}

}  // namespace

// A bad baseline, picture folder or list returns 1 before any recording is analyzed; later
// failures go into status. A stop signal's status replaces that one, and OUTPUT_FAILED_STATUS goes
// before both.
int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const CommandContext& context) {
    // Lines on standard error before the files are known have no progress
    // to keep clear of.
    ProgressLine early(err, 0, false);
    AnalysisOptions options;
    options.strength = arguments.strength;
    options.spectrogram = !arguments.timeline_dir.empty();
    options.keep_detections = false;
    if (context.stop_signals) options.cancel = &context.stop_signals->stopping();
    if (!arguments.baseline.empty()) {
        // Without the baseline asked for, every result would be a different one.
        try {
            options.baseline = silence_baseline(arguments.baseline);
        } catch (const std::exception& error) {
            early.write_line("orvelune: --baseline " + arguments.baseline + ": " + error.what());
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
            early.write_line("orvelune: --timeline " + arguments.timeline_dir + ": " + error.message());
            return 1;
        }
    }
    const bool summary = arguments.format == "summary" || arguments.format == "summary-csv";
    // The two summary formats fall to text here, which does no harm as long as summary is tested
    // before a report is written.
    const ReportFormat format = arguments.format == "json"  ? ReportFormat::json
                                : arguments.format == "csv" ? ReportFormat::csv
                                                            : ReportFormat::text;
    const bool listed = !summary && (format != ReportFormat::text || arguments.detections);

    AnalyzeArguments named = arguments;
    if (!arguments.files_from.empty()) {
        try {
            const std::vector<std::string> listed = names_listed(arguments.files_from, arguments.null_separated);
            // Listed names join before the folders are walked, so a list may name folders too;
            // they come after the names on the command line.
            named.files.insert(named.files.end(), listed.begin(), listed.end());
        } catch (const std::exception& error) {
            early.write_line("orvelune: --files-from " + arguments.files_from + ": " + error.what());
            return 1;
        }
    }
    int status = 0;
    const std::vector<std::string> files = recordings_named(named, early, status);
    ProgressLine lines(err, files.size(), context.err_is_terminal && !arguments.quiet, ProgressLine::Clock::now(),
                       context.progress_after);

    // Several files go one to a thread; one file alone gets them all.
    int threads = arguments.threads > 0 ? arguments.threads : processor_cores();
    if (threads > most_threads()) {
        lines.write_line("orvelune: -j " + std::to_string(threads) + " is more than this machine can use; using " +
                         std::to_string(most_threads()));
        threads = most_threads();
    }
    // With 8 threads, 3 files get 3 workers of one thread each, and a single file gets 1 worker
    // with all 8. No files at all still gives 1 worker.
    const int file_threads = std::max(1, std::min<int>(threads, int(files.size())));
    options.threads = files.size() == 1 ? threads : 1;

    // Standard output that fails ends the run: reports nobody can read are
    // not worth the work.
    const auto written = [&out] {
        out.flush();
        if (!out) throw OutputFailed();
    };
    // A report that goes to the terminal the progress line is on comes
    // after the line is taken away.
    const auto report_follows = [&] {
        if (context.out_is_terminal) lines.clear();
    };

    // The files being read, so that a decoder's line can name its file.
    std::mutex reading_mutex;
    std::set<size_t> reading;
    LibraryMessages* const library_messages = context.library_messages;
    if (library_messages) {
        library_messages->set_handler([&](const std::string& line) {
            if (!arguments.verbose) return;
            std::string file;
            {
                std::lock_guard<std::mutex> lock(reading_mutex);
                // The file is certain only while a single one is being read; with several at once
                // the line goes out without a name rather than with a wrong one.
                if (reading.size() == 1) file = files[*reading.begin()] + ": ";
            }
            lines.write_line("orvelune: " + file + "decoder: " + line);
        });
    }
    // The handler sees this run's state: it goes with the run, however that ends.
    struct ForgetHandler {
        LibraryMessages* messages;
        // Declared after lines, reading_mutex and reading, this object is destroyed before them,
        // so the handler is gone while what it refers to still exists.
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
        // After a stop no further file is handed out, just as when the list is used up.
        if (next == files.size() || (options.cancel && options.cancel->load())) return false;
        job.index = next;
        job.file = files[next++];
        // A job used again must not show take the last file's results.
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
                    // The callback keeps a reference into job.detections, so that must not be
                    // replaced while the analysis runs.
                    file_options.on_detections = [&detections](int64_t frame, const std::vector<BandPeak>& peaks) {
                        detections.add(frame, peaks);
                    };
                }
                const std::string name = std::filesystem::path(job.file).filename().string();
                file_options.progress = [&lines, &job, name](double done) { lines.update(job.index, name, done); };
                read_by(job.index, true);
                job.analysis.emplace(analyze_recording(job.file, file_options));
            } catch (const AnalysisCancelled&) {
                job.analysis.reset();
            } catch (const std::exception& error) {
                job.error = error.what();
                job.analysis.reset();
            }
            // Drained while the file still counts as being read, so that a line passed on now can
            // carry its name.
            if (library_messages) library_messages->drain();
            read_by(job.index, false);
        };
    };
    // Changes status, first, table and pictures without a lock, so it must run for one job at a
    // time, and in file order for the reports to keep theirs.
    const auto take = [&](FileJob& job) {
        lines.finished(job.index);
        if (!job.analysis && job.error.empty()) return;  // stopped before its end
        if (job.analysis && !summary) {
            try {
                const std::optional<Review> review =
                    arguments.review ? std::optional<Review>(recording_review(*job.analysis)) : std::nullopt;
                report_follows();
                // The blank line stands between text reports: three of them get two.
                if (format == ReportFormat::text && !first) out << '\n';
                write_report(out, format, *job.analysis, review ? &*review : nullptr,
                             listed ? &*job.detections : nullptr, listed);
                first = false;
            } catch (const std::exception& error) {
                job.error = error.what();
            }
            // OutputFailed does not derive from std::exception, so the handlers here for one
            // file's errors cannot swallow it and it ends the run.
            written();
        }
        // A recording read only in part has had its report by now, but still makes the status 1.
        if (job.analysis && !job.analysis->info.warning.empty()) {
            status = 1;
            lines.write_line("orvelune: " + job.file + ": " + job.analysis->info.warning);
        }
        if (!job.error.empty()) {
            status = 1;
            lines.write_line("orvelune: " + job.file + ": " + job.error);
            // json keeps one object per file, so a failed one gets an object too; text and csv
            // leave it to standard error.
            if (format == ReportFormat::json && !summary) {
                report_follows();
                write_json_error(out, job.file, job.error);
                written();
            }
        }
        if (summary) {
            const LibraryRow row = job.analysis ? library_row(*job.analysis) : library_error_row(job.file, job.error);
            if (arguments.format == "summary-csv") {
                report_follows();
                out << summary_csv_line(row) << '\n';
                written();
            } else {
                table.push_back(row);
            }
        }
        if (!job.analysis || !options.spectrogram) return;
        std::string path = timeline_path(arguments.timeline_dir, job.file);
        // Three files named x.wav in different folders give x.wav.png, x.wav-2.png and
        // x.wav-3.png.
        for (int n = 2; pictures.count(path); ++n) {
            path = timeline_path(arguments.timeline_dir, job.file + "-" + std::to_string(n));
        }
        pictures.insert(path);
        try {
            context.write_timeline(*job.analysis, path);
        } catch (const std::exception& error) {
            status = 1;
            lines.write_line("orvelune: " + path + ": " + error.what());
        }
        // Once the picture is drawn nothing needs the analysis, so its spectrogram is freed here
        // rather than when the job is filled again.
        job.analysis.reset();
        job.detections.reset();
    };
    try {
        if (arguments.format == "csv") out << CSV_HEADER << '\n';
        if (arguments.format == "summary-csv") out << summary_csv_header() << '\n';
        process_in_order<FileJob>(file_threads, FILES_IN_FLIGHT_PER_THREAD * file_threads, fill, make_worker, take);
        lines.clear();
        if (arguments.format == "summary") {
            report_follows();
            out << summary_table(table);
        }
        // Catches what no take has flushed: the table, or a header with no files after it.
        written();
    } catch (const OutputFailed&) {
        lines.clear();
        early.write_line("orvelune: standard output: " + write_error_text(out));
        return OUTPUT_FAILED_STATUS;
    }
    // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143, even when some file had set status
    // to 1.
    if (context.stop_signals && context.stop_signals->signal() != 0) return 128 + context.stop_signals->signal();
    return status;
}

int run_command_line(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                     const CommandContext& context) {
    // Usage that was asked for is output and gives 0; without a word it is an error, on err with
    // 2.
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        (words.empty() ? err : out) << usage_text();
        return words.empty() ? 2 : 0;
    }
    if (words[0] == "--version") {
        out << version_text();
        return 0;
    }
    if (words[0] != "analyze") {
        err << "orvelune: unknown command '" << terminal_text(words[0]) << "'\n" << usage_text();
        return 2;
    }
    AnalyzeArguments arguments;
    try {
        arguments = parse_analyze_arguments(std::vector<std::string>(words.begin() + 1, words.end()));
    } catch (const UsageError& error) {
        err << "orvelune analyze: " << terminal_text(error.what()) << "\nTry 'orvelune --help'.\n";
        return 2;
    }
    if (arguments.help) {
        out << usage_text();
        return 0;
    }
    return run_analyze(arguments, out, err, context);
}

int run_command_line_on_standard_streams(const std::vector<std::string>& words, const TimelineWriter& write_timeline,
                                         const StopSignals& stop_signals) {
    // Declared first and so destroyed last: context points to it, and the error message below
    // still needs its stream.
    LibraryMessages library_messages;
    FdStream out(STDOUT_FILENO);
    CommandContext context;
    context.write_timeline = write_timeline;
    context.err_is_terminal = isatty(library_messages.original_fd()) == 1;
    context.out_is_terminal = isatty(STDOUT_FILENO) == 1;
    context.library_messages = &library_messages;
    context.stop_signals = &stop_signals;
    const int status = run_command_line(words, out, library_messages.original(), context);
    out.flush();
    // The usage and version texts are checked only here; run_analyze() has already told of its own
    // failed output, which its status shows.
    if (!out && status != OUTPUT_FAILED_STATUS) {
        library_messages.original() << "orvelune: standard output: " << write_error_text(out) << '\n';
        return OUTPUT_FAILED_STATUS;
    }
    return status;
}

}  // namespace orvelune
