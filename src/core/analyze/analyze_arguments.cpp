/*
 * Turns the words after "analyze" into an AnalyzeArguments and supplies the help and version
 * texts. Parsing is a single pass from left to right in which each word is a file, a flag or an
 * option with a value; the rules that tie several options together are checked once the pass is
 * over. Number helpers reject bad values by throwing UsageError, which run_command_line turns into
 * a line on standard error and exit status 2. No file is opened here, so a name that doesn't exist
 * still parses.
 */
#include "core/analyze/analyze_arguments.h"

#include <algorithm>
#include <charconv>

#include "core/recording/recording_analysis.h"
#include "core/util/program_version.h"

namespace orvelune {

namespace {

// Parses the text as a decimal int and names the option in the error, so one helper serves both
// --strength and -j.
int whole_number(const std::string& option, const std::string& text, int least) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The three tests cover different input: the error code catches empty text, letters and
    // numbers too large for an int; the end pointer catches leftovers, as in "4x", where parsing
    // stops at the x; the last catches values that are too small, "-3" included. A leading "+" or
    // space fails too, since from_chars accepts neither.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < least) {
        throw UsageError(option + " takes a whole number of at least " + std::to_string(least) + ", not '" + text +
                         "'");
    }
    return value;
}

// The lower bound comes from whole_number, so "0" gets the general message, while a value above
// MAX_STRENGTH gets one that explains the limit.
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

// The launcher asks this about its first word and exits with status 2 for a word that fails, so a
// new command has to be added here as well as in run_command_line. The match is exact.
bool is_command_word(const std::string& word) {
    return word == "analyze" || word == "--help" || word == "-h" || word == "--version";
}

std::string usage_text() {
    // The first literal is wrapped in a std::string so that each + after it joins strings instead
    // of adding pointers. Limits and defaults are spliced in from the constants, which keeps the
    // help in step with them; option names are typed by hand and must follow the parser below.
    return std::string(
               "Usage: orvelune                  start the window program (its Input menu\n"
               "                                 also hears what this computer plays)\n"
               "       orvelune analyze [OPTION...] FILE|FOLDER...\n"
               "       orvelune --help | --version\n"
               "\n"
               "analyze reads each recording (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...) in\n"
               "frames of ") +
           std::to_string(FRAME_SIZE) + " samples at " + std::to_string(SAMPLE_RATE) +
           " Hz and reports its steady tones, which bands\n"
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
           "  --strength N            detection strength from 1 to " +
           std::to_string(MAX_STRENGTH) + ": threshold " + std::to_string(int(THRESHOLD_PER_STRENGTH)) +
           " x N\n"
           "                          (default " +
           std::to_string(STARTING_FILTER_STRENGTH) +
           "). A frame's detections count only when\n"
           "                          one in eight bins over the threshold lies in a band,\n"
           "                          so a lower strength can find fewer, not more\n"
           "  --baseline FILE         subtract the mean spectrum of the first " +
           std::to_string(CALIBRATION_FRAMES) +
           " frames of\n"
           "                          this silence recording, as the silence calibration\n"
           "                          does\n"
           "  --detections            list every detection in a text report too\n"
           "  --review                add each file's Chakra Activation Review (text, json)\n"
           "  --timeline DIR          draw each file's spectrogram with its detections into\n"
           "                          DIR/NAME.png\n"
           "  --files-from LIST       also the files and folders LIST names, one a line\n"
           "                          (- reads the list from standard input)\n"
           "  -0, --null              the names in LIST end with NUL, not a line end\n"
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
           "only in part (\"truncated: ...\"), 2 for bad usage, 3 when standard output\n"
           "cannot be written, 130 or 143 when SIGINT or SIGTERM stopped the run.\n";
}

std::string version_text() {
    return "orvelune " + program_version() + "\n";
}

AnalyzeArguments parse_analyze_arguments(const std::vector<std::string>& words) {
    AnalyzeArguments arguments;
    bool options_end = false;
    for (size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // A lone "-" counts as a file, meaning standard input. Testing for an empty word first
        // keeps word[0] from being read on one, and the empty word is kept as a file name.
        if (options_end || word == "-" || word.empty() || word[0] != '-') {
            arguments.files.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        // Returns at once, skipping the words that follow and the closing checks, so "analyze
        // --help" needs no file. A bad word before it has already thrown.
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
        if (word == "-0" || word == "--null") {
            arguments.null_separated = true;
            continue;
        }
        // Options with a value take it as the next word or after '='.
        std::string name = word;
        std::string value;
        const size_t equals = word.find('=');
        // Splits at the first '=', so "--timeline=a=b" gives the value "a=b". The short form takes
        // its number directly: "-j4" gives "4", but "-j=4" gives "=4", which whole_number refuses.
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        } else if (word.size() > 2 && word.compare(0, 2, "-j") == 0) {
            name = "-j";
            value = word.substr(2);
        } else if (word == "--format" || word == "--strength" || word == "--baseline" || word == "--timeline" ||
                   word == "--files-from" || word == "-j") {
            if (at + 1 == words.size()) throw UsageError(word + " needs a value");
            // The next word is taken whatever it looks like, so "--files-from -" works and
            // "--baseline --quiet" names a file called "--quiet". Advancing the index keeps the
            // value from being parsed again as a word.
            value = words[++at];
        } else {
            // Short flags can't be bundled: "-qv" ends up here.
            throw UsageError("unknown option '" + word + "'");
        }
        if (name == "--format") {
            if (value != "text" && value != "json" && value != "csv" && value != "summary" && value != "summary-csv") {
                throw UsageError("--format takes text, json, csv, summary or summary-csv, not '" + value + "'");
            }
            // A repeated option overwrites the earlier value, so the last one wins.
            arguments.format = value;
        } else if (name == "--strength") {
            arguments.strength = strength_of(value);
        } else if (name == "--baseline") {
            arguments.baseline = value;
        } else if (name == "--timeline") {
            // The launcher looks for this option's spelling in the raw words to decide whether to
            // start the window program, so a rename has to be made there too.
            arguments.timeline_dir = value;
        } else if (name == "--files-from") {
            // An empty files_from stands for no list at all, both below and in files_named.
            if (value.empty()) throw UsageError("--files-from needs a FILE, or - for standard input");
            arguments.files_from = value;
        } else if (name == "-j") {
            // With a minimum of 1, the default of 0 keeps its meaning of no count given.
            arguments.threads = whole_number(name, value, 1);
        } else {
            // Catches names split off at '=' that take no value, such as "--review=yes".
            throw UsageError("unknown option '" + name + "'");
        }
    }
    // These checks wait until the loop is done because options and files may come in any order.
    if (arguments.files.empty() && arguments.files_from.empty()) throw UsageError("analyze needs at least one FILE");
    if (arguments.files_from == "-" && std::count(arguments.files.begin(), arguments.files.end(), "-") > 0) {
        throw UsageError("--files-from - and a FILE of - would both read standard input");
    }
    if (arguments.null_separated && arguments.files_from.empty()) throw UsageError("-0 goes with --files-from");
    if (arguments.review && arguments.format != "text" && arguments.format != "json") {
        throw UsageError("--review goes with the text and json formats, not " + arguments.format);
    }
    return arguments;
}

}  // namespace orvelune
