#pragma once

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "core/analyze/library_messages.h"
#include "core/recording/recording_analysis.h"

namespace orvelune {

struct AnalyzeArguments {
    std::string format = "text";
    int strength = STARTING_FILTER_STRENGTH;
    std::string baseline;
    bool review = false;
    bool detections = false;  // list them in a text report
    bool quiet = false;       // no progress line
    bool verbose = false;     // say which files in a folder are not audio
    bool help = false;        // --help among the words: the usage, nothing else
    std::string timeline_dir;
    int threads = 0;
    std::vector<std::string> files;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words after "analyze". Throws UsageError.
AnalyzeArguments parse_analyze_arguments(const std::vector<std::string>& words);

// Draws the timeline picture of an analysis into a PNG file; throws
// std::runtime_error naming the file and the reason.
using TimelineWriter = std::function<void(const RecordingAnalysis&, const std::string& png_path)>;

// Where the timeline picture of `file` goes in `dir`: the file's own name
// with ".png" after it.
std::string timeline_path(const std::string& dir, const std::string& file);

// Analyzes every file named and every audio file in the folders named, in
// that order, as many at once as there are threads. Reports go to `out` in
// that order; each file that fails gives one line "orvelune: {file}:
// {reason}" on `err` and the others go on. A terminal on `err` shows the
// progress. Returns 0 when every file was analyzed, 1 otherwise.
// `library_messages`, when given, has the decoders' own lines: passed on with
// --verbose, naming the file when one is being read, dropped otherwise.
int run_analyze(const AnalyzeArguments& arguments, std::ostream& out, std::ostream& err,
                const TimelineWriter& write_timeline, bool err_is_terminal = false,
                LibraryMessages* library_messages = nullptr);

// `orvelune analyze ...`, `orvelune --help` and `orvelune --version`: the
// exit status, 2 for bad usage.
int run_command_line(const std::vector<std::string>& words, std::ostream& out, std::ostream& err,
                     const TimelineWriter& write_timeline, bool err_is_terminal = false,
                     LibraryMessages* library_messages = nullptr);

// True for the words that start the command line instead of the window:
// "analyze", "--help", "-h", "--version".
bool is_command_word(const std::string& word);

std::string usage_text();
std::string version_text();

}  // namespace orvelune
