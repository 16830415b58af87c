// `orvelune analyze` against names, outputs and numbers chosen to harm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/analyze/analyze_command.h"
#include "core/analyze/command_runs.h"
#include "core/util/fd_stream.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

using testing::lines_of;
using testing::run;
using testing::ScratchDir;
using testing::tone_file;

bool holds_a_raw_control_byte(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20, so
        // the letters of a UTF-8 name would pass for control bytes. The newline is let through
        // because it separates the lines of the output itself.
        const unsigned char byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7f;
    });
}

// Raw on a terminal, these would clear the screen, set the clipboard, ring the bell, go back to
// the start of the line, and add a line that looks like the program's own error.
const char* const HOSTILE_NAMES[] = {
    "clear\x1b[2J.wav",
    "clipboard\x1b]52;c;aGVsbG8=\x07.wav",
    "bell\x07.wav",
    "return\r.wav",
    "x.wav\norvelune: forged.wav: Permission denied",
};

// Each name is one line wherever it is shown, and nothing in it reaches the
// terminal raw: in the text report, the summary and every line on standard
// error, for files that are read and for files that fail.
TEST(AnalyzeCommandFaults, HostileNamesAreEscapedWhereverTheyAreShown) {
    ScratchDir dir;
    std::vector<std::string> good;
    std::vector<std::string> missing;
    for (const char* name : HOSTILE_NAMES) {
        good.push_back(tone_file(dir, name, 528));
        // The "gone " files are never made, so each name is also shown in an error message.
        missing.push_back((dir.path() / (std::string("gone ") + name)).string());
    }
    for (const char* format : {"text", "summary"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> words = {"analyze", "--format", format, "-j", "2"};
        words.insert(words.end(), good.begin(), good.end());
        words.insert(words.end(), missing.begin(), missing.end());
        const testing::CommandRun result = run(words);
        // Status 1 comes from the missing files, although the others in the same run are read and
        // reported.
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(holds_a_raw_control_byte(result.out)) << result.out;
        EXPECT_FALSE(holds_a_raw_control_byte(result.err)) << result.err;
        const std::vector<std::string> errors = lines_of(result.err);
        // One line for each missing file: five names give five lines, and a raw newline in the
        // last name would make a sixth.
        EXPECT_EQ(errors.size(), missing.size()) << result.err;
        for (const std::string& line : errors) EXPECT_NE(line, "orvelune: forged.wav: Permission denied");
        EXPECT_NE(result.out.find("clear\\e[2J.wav"), std::string::npos);
        // The forged text stays inside the name, and the real reason follows it on the same line.
        EXPECT_NE(result.err.find("x.wav\\norvelune: forged.wav: Permission denied: No such file or directory"),
                  std::string::npos);
    }
}

TEST(AnalyzeCommandFaults, FormulasInNamesAreDefusedInBothCsvFormats) {
    ScratchDir dir;
    const std::string sum = tone_file(dir, "=1+2.wav", 528);
    const std::string at = tone_file(dir, "@SUM(1,2).wav", 528);
    const std::string dir_prefix = dir.path().string() + "/";
    // Named relative to the folder, as a user names them.
    const auto in_dir = [&](std::vector<std::string> words) {
        // The current folder belongs to the whole process, so it is put back for the tests that
        // follow. The change is needed because a full path begins with "/", and the "=" or "@"
        // would no longer stand first in the cell.
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        const testing::CommandRun result = run(words);
        std::filesystem::current_path(before);
        return result;
    };
    for (const char* format : {"csv", "summary-csv"}) {
        SCOPED_TRACE(format);
        const testing::CommandRun result = in_dir({"analyze", "--format", format, "=1+2.wav", "@SUM(1,2).wav"});
        ASSERT_EQ(result.status, 0) << result.err;
        const std::vector<std::string> rows = lines_of(result.out);
        ASSERT_GT(rows.size(), 2u);
        // Row 0 is the header, which carries no file name.
        for (size_t i = 1; i < rows.size(); ++i) {
            // The apostrophe in front makes a spreadsheet take the cell as text. The second name
            // holds a comma, so its whole field is quoted too, with the apostrophe inside the
            // quotes.
            EXPECT_TRUE(rows[i].rfind("'=1+2.wav,", 0) == 0 || rows[i].rfind("\"'@SUM(1,2).wav\",", 0) == 0) << rows[i];
        }
    }
}

// A name that is not UTF-8 cannot be kept in a JSON string as it is: two
// such files would read alike but for "file_bytes".
TEST(AnalyzeCommandFaults, NamesThatAreNotUtf8KeepEveryByteInJson) {
    ScratchDir dir;
    const std::string e = tone_file(dir, "caf\xe9.wav", 528);
    const std::string a = tone_file(dir, "caf\xe0.wav", 528);
    const std::string plain = tone_file(dir, "plain.wav", 528);
    // The last path does not exist, so the run covers a failed file's report as well; it has to
    // carry "file_bytes" beside its "error".
    const testing::CommandRun result = run({"analyze", "--format", "json", e, a, plain, e + "-gone"});
    const std::vector<std::string> reports = lines_of(result.out);
    // One line for each file, in the order given, which is what lets the checks below go by index.
    ASSERT_EQ(reports.size(), 4u);
    const std::string folder = dir.path().string();
    // Four backslashes in this source are two in the JSON, which a reader turns into one: the text
    // caf\xe9.wav, with the byte written out in hex.
    EXPECT_NE(reports[0].find(",\"file_bytes\":\"" + folder + "/caf\\\\xe9.wav\","), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find(",\"file_bytes\":\"" + folder + "/caf\\\\xe0.wav\","), std::string::npos) << reports[1];
    EXPECT_EQ(reports[2].find("file_bytes"), std::string::npos) << "plain names are reported as they were";
    EXPECT_NE(reports[3].find(",\"file_bytes\":\"" + folder + "/caf\\\\xe9.wav-gone\",\"error\":"), std::string::npos)
        << reports[3];
}

TEST(AnalyzeCommandFaults, ALongNameStillGetsItsTimelineUnderAShortenedName) {
    ScratchDir dir;
    // With ".png" added, 251 characters make 255, the longest file name common Linux file systems
    // take, so this one has to stay whole. The next name would come to 308 and has to be
    // shortened.
    const std::string longest(251, 'n');
    const std::string longer = std::string(300, 'a') + ".wav";
    EXPECT_EQ(timeline_path("pictures", longest), "pictures/" + longest + ".png");
    const std::string shortened = std::filesystem::path(timeline_path("pictures", longer)).filename().string();
    EXPECT_LE(shortened.size(), 255u);
    // Both names begin with the same 300 letters, so merely cutting them would send two recordings
    // to one picture. The shortened name has to keep something that tells them apart.
    EXPECT_NE(shortened, std::filesystem::path(timeline_path("pictures", std::string(300, 'a') + ".flac")).filename());
    // The picture is written beside a temporary name that fits too.
    const std::string file = tone_file(dir, longest.substr(0, 247) + ".wav", 528);
    const std::string pictures = (dir.path() / "pictures").string();
    testing::CommandRun result = run({"analyze", "--format", "summary", "--timeline", pictures, file});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(timeline_path(pictures, file)));
}

// A write to standard output that fails ends the run at once: with one
// thread, the files after the first are never opened, and the missing one
// at the end is never told of.
TEST(AnalyzeCommandFaults, AFullOutputEndsTheRunWithOneLineAndItsOwnStatus) {
    // Opening /dev/full succeeds, but each write to it fails as on a full disk, so the error comes
    // only when the first report goes out.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    ScratchDir dir;
    std::vector<std::string> words = {"analyze", "--format", "json", "-j", "1"};
    for (int i = 0; i < 12; ++i) words.push_back(tone_file(dir, "t" + std::to_string(i) + ".wav", 528));
    words.push_back((dir.path() / "missing.wav").string());
    FdStream out(full);
    std::ostringstream err;
    EXPECT_EQ(run_command_line(words, out, err), OUTPUT_FAILED_STATUS);
    // The whole text is compared: a second message about the output, or one about missing.wav,
    // would fail here.
    EXPECT_EQ(err.str(), "orvelune: standard output: No space left on device\n");
    close(full);
}

TEST(AnalyzeCommandFaults, ThreadsAreCappedAndSaidToBe) {
    ScratchDir dir;
    const std::string file = tone_file(dir, "t.wav", 528);
    // 2147483647 is the largest 32-bit int, so it is still read as a valid number and meets the
    // cap, not the check for bad numbers.
    const testing::CommandRun result = run({"analyze", "--format", "summary", "-j", "2147483647", file, file});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> lines = lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // Only the start of the line is compared, because the number of threads used instead depends
    // on the machine.
    EXPECT_EQ(lines[0].rfind("orvelune: -j 2147483647 is more than this machine can use; using ", 0), 0u) << lines[0];
}

// On a terminal that standard output shares, a report never starts on the
// progress line's row.
TEST(AnalyzeCommandFaults, TheProgressLineIsTakenAwayBeforeEachReportOnTheSameTerminal) {
    ScratchDir dir;
    std::vector<std::string> words = {"analyze", "--format", "json", "-j", "1"};
    for (int i = 0; i < 4; ++i) words.push_back(tone_file(dir, "t" + std::to_string(i) + ".wav", 528));
    // One stream takes both outputs, so the text holds reports and progress in the order in which
    // they were written, as a shared terminal would show them.
    std::ostringstream terminal;
    CommandContext context;
    context.err_is_terminal = true;
    context.out_is_terminal = true;
    // With no delay the progress line shows from the start; four short files might otherwise be
    // done before it appeared.
    context.progress_after = std::chrono::milliseconds(0);
    ASSERT_EQ(run_command_line(words, terminal, terminal, context), 0);
    const std::string shown = terminal.str();
    // Without this check a run that showed no progress would pass the loop below with nothing to
    // erase.
    ASSERT_NE(shown.find(" % "), std::string::npos) << "the progress line should have shown";
    size_t reports = 0;
    for (const std::string& line : lines_of(shown)) {
        // The progress line ends without a newline, so in the captured text it can stand on the
        // same line in front of a report.
        const size_t report = line.find("{\"file\"");
        if (report == std::string::npos) continue;
        ++reports;
        const std::string before = line.substr(0, report);
        // A carriage return goes to the start of the row and ESC [ K erases from there to its end.
        // The text before a report has to be empty or end with exactly this, or remains of the
        // progress line would stay beside the report.
        const std::string erase = "\r\x1b[K";
        EXPECT_TRUE(before.empty() || (before.size() >= erase.size() &&
                                       before.compare(before.size() - erase.size(), erase.size(), erase) == 0))
            << before;
    }
    // Makes sure the loop really found the four reports and did not pass by skipping every line.
    EXPECT_EQ(reports, 4u);
}

}  // namespace
}  // namespace orvelune
