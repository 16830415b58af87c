#pragma once

#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/analyze/analyze_arguments.h"
#include "core/analyze/library_messages.h"
#include "core/analyze/stop_signals.h"
#include "core/recording/recording_analysis.h"

namespace orvelune {

// Draws the timeline picture of an analysis into a PNG file; throws
// std::runtime_error naming the file and the reason.
using TimelineWriter = std::function<void(const RecordingAnalysis&, const std::string& png_path)>;

// Where the timeline picture of `file` goes in `dir`: the file's own name
// with ".png" after it.
std::string timeline_path(const std::string& dir, const std::string& file);

// What the program around the command line lends it.
struct CommandContext {
    TimelineWriter write_timeline;  // for --timeline
    // Where the progress line is shown; when standard output is the same
    // terminal, the line is taken away before each report.
    bool err_is_terminal = false;
    bool out_is_terminal = false;
    // How long the work goes on before the progress shows.
    std::chrono::milliseconds progress_after{1000};
    // The decoders' own lines: passed on with --verbose, naming the file
    // being read when there is one, dropped otherwise.
    LibraryMessages* library_messages = nullptr;
    // A signal that asks the run to stop: no file is started after it.
    const StopSignals* stop_signals = nullptr;
};

// Exit statuses besides 0 (every file analyzed), 1 (some file failed or was
// read only in part) and 2 (bad usage); a run stopped by a signal ends with
// 128 and the signal's number.
inline constexpr int OUTPUT_FAILED_STATUS = 3;

// Analyzes every file named and every audio file in the folders named, in
// that order, as many at once as there are threads. Reports go to `out` in
// that order; each file that fails gives one line "orvelune: {file}:
// {reason}" on `err` and the others go on, names shown as terminal_text
// shows them. A write to `out` that fails ends the run at once with one line
// and OUTPUT_FAILED_STATUS.
int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const CommandContext& context = {});

// `orvelune analyze ...`, `orvelune --help` and `orvelune --version`: the
// exit status, 2 for bad usage.
int run_command_line(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                     const CommandContext& context = {});

// The same on this process's standard output and error, with the decoders'
// lines taken off standard error and `stop_signals` (made before any thread)
// able to stop the run.
int run_command_line_on_standard_streams(const std::vector<std::string>& words, const TimelineWriter& write_timeline,
                                         const StopSignals& stop_signals);

}  // namespace orvelune
