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
#include "core/util/thread_policy.h"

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

// What the run writes: a report a file, or a row a file in a table.
enum class Output { text, json, csv, summary, summary_csv };

Output output_named(const std::string& format) {
    if (format == "json") return Output::json;
    if (format == "csv") return Output::csv;
    if (format == "summary") return Output::summary;
    if (format == "summary-csv") return Output::summary_csv;
    return Output::text;
}

bool is_summary(Output output) {
    return output == Output::summary || output == Output::summary_csv;
}

ReportFormat report_format(Output output) {
    return output == Output::json ? ReportFormat::json : output == Output::csv ? ReportFormat::csv : ReportFormat::text;
}

// The options every file is analyzed with; false, with the line that says
// why, where one the user asked for cannot be had. Each is said once, before
// any work, rather than once a file: without the baseline asked for, every
// result would be a different one.
bool prepare_options(const AnalyzeArguments& arguments, const CommandContext& context, ProgressLine& early,
                     AnalysisOptions& options) {
    options.strength = arguments.strength;
    options.spectrogram = !arguments.timeline_dir.empty();
    options.keep_detections = false;
    if (context.stop_signals) options.cancel = &context.stop_signals->stopping();
    if (!arguments.baseline.empty()) {
        try {
            options.baseline = silence_baseline(arguments.baseline);
        } catch (const std::exception& error) {
            early.write_line("orvelune: --baseline " + arguments.baseline + ": " + error.what());
            return false;
        }
    }
    if (!arguments.timeline_dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(arguments.timeline_dir, error);
        if (!error && !std::filesystem::is_directory(arguments.timeline_dir, error)) {
            error = std::make_error_code(std::errc::not_a_directory);
        }
        if (error) {
            early.write_line("orvelune: --timeline " + arguments.timeline_dir + ": " + error.message());
            return false;
        }
    }
    return true;
}

// The files the words and the --files-from list name, folders walked; absent,
// with the line that says why, where the list cannot be read.
std::optional<std::vector<std::string>> files_named(const AnalyzeArguments& arguments, ProgressLine& early,
                                                    int& status) {
    AnalyzeArguments named = arguments;
    if (!arguments.files_from.empty()) {
        try {
            const std::vector<std::string> listed = names_listed(arguments.files_from, arguments.null_separated);
            named.files.insert(named.files.end(), listed.begin(), listed.end());
        } catch (const std::exception& error) {
            early.write_line("orvelune: --files-from " + arguments.files_from + ": " + error.what());
            return std::nullopt;
        }
    }
    return recordings_named(named, early, status);
}

// The threads asked for, or one a core, within what the machine can use.
int threads_to_use(const AnalyzeArguments& arguments, ProgressLine& lines) {
    const int threads = threads_or_cores(arguments.threads);
    if (threads <= most_threads()) return threads;
    lines.write_line("orvelune: -j " + std::to_string(threads) + " is more than this machine can use; using " +
                     std::to_string(most_threads()));
    return most_threads();
}

// While it lives, the decoders' lines go to `lines` with --verbose, naming
// the file being read where only one is.
class DecoderLines {
public:
    DecoderLines(LibraryMessages* messages, const AnalyzeArguments& arguments, const std::vector<std::string>& files,
                 ProgressLine& lines)
        : messages_(messages) {
        if (!messages_) return;
        messages_->set_handler([this, &arguments, &files, &lines](const std::string& line) {
            if (!arguments.verbose) return;
            std::string file;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (reading_.size() == 1) file = files[*reading_.begin()] + ": ";
            }
            lines.write_line("orvelune: " + file + "decoder: " + line);
        });
    }
    DecoderLines(const DecoderLines&) = delete;
    DecoderLines& operator=(const DecoderLines&) = delete;
    ~DecoderLines() {
        if (messages_) messages_->set_handler(nullptr);
    }

    void reading(size_t index, bool now) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (now) {
            reading_.insert(index);
        } else {
            reading_.erase(index);
        }
    }
    // What the decoders said while a file was read is passed on before the
    // next file's.
    void drain() {
        if (messages_) messages_->drain();
    }

private:
    LibraryMessages* messages_;
    std::mutex mutex_;
    std::set<size_t> reading_;
};

// What the run writes of each file, taken in the order of the files: its
// report or summary row, its warning or error line, its timeline picture;
// and the exit status they make.
class RunOutput {
public:
    RunOutput(const AnalyzeArguments& arguments, Output output, const CommandContext& context, std::ostream& out,
              ProgressLine& lines)
        : arguments_(arguments), output_(output), context_(context), out_(out), lines_(lines) {}

    // Whether each file's detections are written as they are found.
    bool lists_detections() const { return !is_summary(output_) && (output_ != Output::text || arguments_.detections); }
    int status() const { return status_; }
    void failed() { status_ = 1; }

    void begin() {
        if (output_ == Output::csv) out_ << CSV_HEADER << '\n';
        if (output_ == Output::summary_csv) out_ << summary_csv_header() << '\n';
    }
    void take(FileJob& job) {
        lines_.finished(job.index);
        if (!job.analysis && job.error.empty()) return;  // stopped before its end
        if (job.analysis && !is_summary(output_)) write_file_report(job);
        tell_problems(job);
        if (is_summary(output_)) add_summary_row(job);
        if (job.analysis && !arguments_.timeline_dir.empty()) draw_timeline(job);
    }
    void end() {
        lines_.clear();
        if (output_ == Output::summary) {
            report_follows();
            out_ << summary_table(table_);
        }
        written();
    }

private:
    // Standard output that fails ends the run: reports nobody can read are
    // not worth the work.
    void written() {
        out_.flush();
        if (!out_) throw OutputFailed();
    }
    // A report that goes to the terminal the progress line is on comes after
    // the line is taken away.
    void report_follows() {
        if (context_.out_is_terminal) lines_.clear();
    }

    void write_file_report(FileJob& job) {
        try {
            const std::optional<Review> review =
                arguments_.review ? std::optional<Review>(recording_review(*job.analysis)) : std::nullopt;
            report_follows();
            if (output_ == Output::text && !first_report_) out_ << '\n';
            const bool listed = lists_detections();
            write_report(out_, report_format(output_), *job.analysis, review ? &*review : nullptr,
                         listed ? &*job.detections : nullptr, listed);
            first_report_ = false;
        } catch (const std::exception& error) {
            job.error = error.what();
        }
        written();
    }

    void tell_problems(const FileJob& job) {
        if (job.analysis && !job.analysis->info.warning.empty()) {
            status_ = 1;
            lines_.write_line("orvelune: " + job.file + ": " + job.analysis->info.warning);
        }
        if (job.error.empty()) return;
        status_ = 1;
        lines_.write_line("orvelune: " + job.file + ": " + job.error);
        if (output_ == Output::json) {
            report_follows();
            write_json_error(out_, job.file, job.error);
            written();
        }
    }

    void add_summary_row(const FileJob& job) {
        const LibraryRow row = job.analysis ? library_row(*job.analysis) : library_error_row(job.file, job.error);
        if (output_ == Output::summary_csv) {
            report_follows();
            out_ << summary_csv_line(row) << '\n';
            written();
        } else {
            table_.push_back(row);
        }
    }

    void draw_timeline(FileJob& job) {
        std::string path = timeline_path(arguments_.timeline_dir, job.file);
        for (int n = 2; pictures_.count(path); ++n) {
            path = timeline_path(arguments_.timeline_dir, job.file + "-" + std::to_string(n));
        }
        pictures_.insert(path);
        try {
            context_.write_timeline(*job.analysis, path);
        } catch (const std::exception& error) {
            status_ = 1;
            lines_.write_line("orvelune: " + path + ": " + error.what());
        }
        job.analysis.reset();
        job.detections.reset();
    }

    const AnalyzeArguments& arguments_;
    const Output output_;
    const CommandContext& context_;
    std::ostream& out_;
    ProgressLine& lines_;
    int status_ = 0;
    bool first_report_ = true;
    std::vector<LibraryRow> table_;
    std::set<std::string> pictures_;
};

// Analyzes `job`'s file, keeping its analysis or the reason it failed; a
// file stopped before its end keeps neither.
void analyze_job(FileJob& job, const AnalysisOptions& options, const RunOutput& output, ReportFormat format,
                 ProgressLine& lines, DecoderLines& decoder_lines) {
    try {
        AnalysisOptions file_options = options;
        if (output.lists_detections()) {
            DetectionText& detections = job.detections.emplace(format, job.file);
            file_options.on_detections = [&detections](int64_t frame, const std::vector<BandPeak>& peaks) {
                detections.add(frame, peaks);
            };
        }
        const std::string name = std::filesystem::path(job.file).filename().string();
        file_options.progress = [&lines, &job, name](double done) { lines.update(job.index, name, done); };
        decoder_lines.reading(job.index, true);
        job.analysis.emplace(analyze_recording(job.file, file_options));
    } catch (const AnalysisCancelled&) {
        job.analysis.reset();
    } catch (const std::exception& error) {
        job.error = error.what();
        job.analysis.reset();
    }
    decoder_lines.drain();
    decoder_lines.reading(job.index, false);
}

}  // namespace

int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const CommandContext& context) {
    // Lines on standard error before the files are known have no progress
    // to keep clear of.
    ProgressLine early(err, 0, false);
    AnalysisOptions options;
    if (!prepare_options(arguments, context, early, options)) return 1;
    int status = 0;
    const std::optional<std::vector<std::string>> named = files_named(arguments, early, status);
    if (!named) return 1;
    const std::vector<std::string>& files = *named;
    ProgressLine lines(err, files.size(), context.err_is_terminal && !arguments.quiet, ProgressLine::Clock::now(),
                       context.progress_after);

    const ThreadShare share = share_threads(threads_to_use(arguments, lines), files.size());
    options.threads = share.threads_per_file;

    const Output output_kind = output_named(arguments.format);
    RunOutput output(arguments, output_kind, context, out, lines);
    if (status != 0) output.failed();
    DecoderLines decoder_lines(context.library_messages, arguments, files, lines);
    size_t next = 0;
    const auto fill = [&](FileJob& job) {
        if (next == files.size() || (options.cancel && options.cancel->load())) return false;
        job.index = next;
        job.file = files[next++];
        job.detections.reset();
        job.analysis.reset();
        job.error.clear();
        return true;
    };
    const auto make_worker = [&] {
        return
            [&](FileJob& job) { analyze_job(job, options, output, report_format(output_kind), lines, decoder_lines); };
    };
    try {
        output.begin();
        process_in_order<FileJob>(share.files_at_once, FILES_IN_FLIGHT_PER_THREAD * share.files_at_once, fill,
                                  make_worker, [&](FileJob& job) { output.take(job); });
        output.end();
    } catch (const OutputFailed&) {
        lines.clear();
        early.write_line("orvelune: standard output: " + write_error_text(out));
        return OUTPUT_FAILED_STATUS;
    }
    if (context.stop_signals && context.stop_signals->signal() != 0) return 128 + context.stop_signals->signal();
    return output.status();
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
