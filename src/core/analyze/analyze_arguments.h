#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/detection/config.h"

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
    // A list of more FILEs and FOLDERs, "-" for standard input, one a line
    // (ending with NUL when null_separated).
    std::string files_from;
    bool null_separated = false;
    int threads = 0;
    std::vector<std::string> files;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The words after "analyze". Throws UsageError.
AnalyzeArguments parse_analyze_arguments(const std::vector<std::string>& words);

// True for the words that start the command line instead of the window:
// "analyze", "--help", "-h", "--version".
bool is_command_word(const std::string& word);

std::string usage_text();
std::string version_text();

}  // namespace orvelune
