/*
 * Runs the command line through run(), which takes the words as a list and gives back a CommandRun
 * with the exit status, standard output and standard error. Tests that need files build them in a
 * ScratchDir of their own, as tones, as raw bytes or as damaged copies of real sound files.
 * lines_of() then splits the output, and reports are matched to their arguments by position, so
 * order matters as much as content. Status 0 means that the work succeeded, 1 that an input could
 * not be used, and 2 that the command line itself was wrong. Messages, column names and JSON keys
 * are compared literally, so rewording one in the program means changing it here too.
 */
#include "core/analyze/analyze_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/analyze/command_runs.h"
#include "core/util/program_version.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"
#include "test_text.h"

namespace orvelune {
namespace {

using testing::CommandRun;
using testing::lines_of;
using testing::run;
using testing::ScratchDir;
using testing::Sound;
using testing::tone_file;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the command opens it. Binary mode keeps line ends and NULs as they are given, and a file
// already there is replaced.
void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string and no error, so a picture that was never
// written shows up as a failed comparison with its expected content.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 44-byte WAV header for 16-bit PCM with the given fields, and `data` after it.
std::string wav_header(uint16_t channels, uint32_t rate, uint32_t data_bytes, const std::string& data = "") {
    std::string header = "RIFF";
    // WAV numbers are little-endian, lowest byte first: 44100 is 0xAC44 and goes out as 44 AC 00
    // 00.
    const auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) header += char((v >> (8 * i)) & 0xFF);
    };
    const auto put16 = [&](uint16_t v) {
        header += char(v & 0xFF);
        header += char(v >> 8);
    };
    // The RIFF size counts what follows it: the 44 header bytes less the first 8, plus the data,
    // so 4000 data bytes give 4036. The sum is 32 bits wide and wraps: with 0xFFFFFFF0 data bytes
    // it comes out as 20.
    put32(36 + data_bytes);
    header += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * 2);
    // The two derived fields wrap as well when the inputs are absurd. 60000 channels of 2 bytes
    // make 120000, which is stored here as 54464, so such a header disagrees with itself.
    put16(uint16_t(channels * 2));
    put16(16);
    header += "data";
    put32(data_bytes);
    return header + data;
}

// The bad files stand between two copies of the good one, so the test shows that a failure neither
// stops the run nor shifts the reports after it. Standard output has a report for every argument,
// while standard error has lines for the failed files alone, so the two are walked with separate
// indexes.
TEST(AnalyzeCommand, BadInputGivesOneLineNamingTheFileAndTheOthersAreStillAnalyzed) {
    ScratchDir dir;
    const std::string good = tone_file(dir, "good.wav", 528);
    // These bytes serve as quiet samples after a proper header. In corrupt.wav they follow the
    // "junk" tag directly, so the first four are read as that chunk's size: 0x11111111, or
    // 286331153 bytes in a file of about 4000.
    const std::string samples(4000, '\x11');
    struct Bad {
        std::string name;
        std::string bytes;  // written as the file, unless it is a directory or missing
        // Text that must occur somewhere in the file's error line; the check on the line's length
        // demands some words after the path whatever is listed here.
        std::string reason;
    };
    const std::vector<Bad> bad = {
        {"missing.wav", "", "No such file or directory"},
        {"empty.wav", "", "the file is empty"},
        {"notes.txt", "These are my notes about the recording, not a recording.\n", ""},
        {"truncated.wav", read_bytes(good).substr(0, 20), ""},
        {"corrupt.wav", "RIFF\xFF\xFF\xFF\xFFWAVEjunk" + samples, ""},
        {"many_channels.wav", wav_header(60000, 44100, 4000, samples), ""},
        {"no_rate.wav", wav_header(1, 0, 4000, samples), ""},
        {"absurd_rate.wav", wav_header(1, 4000000000u, 4000, samples), ""},
        {"huge_data.wav", wav_header(1, 44100, 0xFFFFFFF0u, samples), ""},
    };
    std::vector<std::string> words = {"analyze", "--format", "json", good};
    for (const Bad& b : bad) {
        const std::string path = (dir.path() / b.name).string();
        // The missing file still goes into the arguments; only its creation is left out.
        if (b.name != "missing.wav") write_bytes(path, b.bytes);
        words.push_back(path);
    }
    words.push_back(good);

    const CommandRun result = run(words);
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> errors = lines_of(result.err);
    const std::vector<std::string> reports = lines_of(result.out);
    // A file that declares absurd sizes may still hold readable sound: libsndfile
    // reads a huge data chunk only as far as the file goes.
    size_t failed = 0;
    // Report 0 belongs to the leading good file, so bad[i] is found at i + 1. The ASSERT before
    // the access ends the test, where an EXPECT would go on and index past the end.
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string path = (dir.path() / bad[i].name).string();
        SCOPED_TRACE(bad[i].name);
        ASSERT_LT(i + 1, reports.size());
        const std::string& report = reports[i + 1];
        const bool is_error = report.find("\"error\":") != std::string::npos;
        // The huge data size is the one case allowed to go either way. When it is read, the loop
        // moves on without taking an error line, and `failed` stays in step with standard error.
        if (bad[i].name != "huge_data.wav") {
            EXPECT_TRUE(is_error) << report;
        }
        if (!is_error) continue;
        ASSERT_LT(failed, errors.size());
        // rfind with position 0 can match at the very start only, which makes it a "starts with"
        // test; the other tests use it the same way.
        EXPECT_EQ(errors[failed].rfind("orvelune: " + path + ": ", 0), 0u) << errors[failed];
        EXPECT_NE(errors[failed].find(bad[i].reason), std::string::npos) << errors[failed];
        EXPECT_GT(errors[failed].size(), ("orvelune: " + path + ": ").size());
        ++failed;
    }
    EXPECT_EQ(errors.size(), failed) << "one line per failed file";
    // The nine bad files and the two good ones make 11 reports.
    ASSERT_EQ(reports.size(), bad.size() + 2);
    for (const size_t at : {size_t(0), reports.size() - 1}) {
        EXPECT_NE(reports[at].find("\"band\":\"" SOLAR_LABEL "\""), std::string::npos) << "the good file is analyzed";
    }
}

// Permission bits do not hold root back, so under root the file would simply be analyzed and the
// test is skipped. The whole of standard error is compared, which rules out a second message.
TEST(AnalyzeCommand, AnUnreadableFileIsToldWhenThePermissionsCount) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions say";
    ScratchDir dir;
    const std::string locked = tone_file(dir, "locked.wav", 528);
    chmod(locked.c_str(), 0);
    const CommandRun result = run({"analyze", locked});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "orvelune: " + locked + ": Permission denied\n");
}

// The recording named after the baseline is a good one, so the empty output shows that nothing was
// analyzed once the baseline had failed. The message names the option as well as the path, to tell
// it from a recording that is missing.
TEST(AnalyzeCommand, ABaselineThatCannotBeReadStopsBeforeAnyFile) {
    ScratchDir dir;
    const std::string good = tone_file(dir, "good.wav", 528);
    const std::string missing = (dir.path() / "room.wav").string();
    const CommandRun result = run({"analyze", "--baseline", missing, good});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "orvelune: --baseline " + missing + ": No such file or directory\n");
    EXPECT_EQ(result.out, "");
}

TEST(AnalyzeCommand, ReportsComeInArgumentOrderInEachFormat) {
    ScratchDir dir;
    const std::string low = tone_file(dir, "low.wav", 396);
    // The comma and the quotes in this name are there for the escaping: JSON must write each quote
    // as \", and CSV must quote the whole field and double the quotes inside it.
    const std::string high = tone_file(dir, "high,\"quoted\".wav", 963);

    const CommandRun json = run({"analyze", "--format=json", "-j", "3", low, high, low});
    ASSERT_EQ(json.status, 0) << json.err;
    const std::vector<std::string> objects = lines_of(json.out);
    ASSERT_EQ(objects.size(), 3u);
    // The same file given twice is reported twice, with nothing merged, and with three threads at
    // work the first and third reports still come out byte for byte alike.
    EXPECT_EQ(objects[0], objects[2]);
    // This pins the order of the keys as well as their values: the file written by tone_file() is
    // 2 seconds of mono at 44100 Hz, which gives 6 frames here.
    EXPECT_EQ(objects[0].rfind("{\"file\":\"" + low +
                                   "\",\"sample_rate\":44100,\"channels\":1,\"duration_s\":2,"
                                   "\"frames\":6,\"strength\":10,\"detections\":[{\"frame\":0,\"time_s\":0,",
                               0),
              0u)
        << objects[0];
    EXPECT_NE(objects[1].find("high,\\\"quoted\\\".wav"), std::string::npos);
    EXPECT_NE(objects[1].find("\"bands\":[{\"band\":\"" CROWN_LABEL "\",\"color\":\"violet\",\"detections\":"),
              std::string::npos);
    EXPECT_NE(objects[1].find("\"tuning\":{\"verdict\":"), std::string::npos);

    const CommandRun csv = run({"analyze", "--format", "csv", high, low});
    ASSERT_EQ(csv.status, 0);
    const std::vector<std::string> rows = lines_of(csv.out);
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[0], "file,frame,time_s,freq_hz,magnitude,band,verdict");
    // The expected start is built from the path up to its first quote, followed by the doubled
    // quotes written out. It relies on the scratch folder's own path having no quote in it.
    EXPECT_EQ(rows[1].rfind("\"" + high.substr(0, high.find('"')) + "\"\"quoted\"\".wav\",0,0,", 0), 0u) << rows[1];
    // Frames count from 0, so the last of the 6 frames is number 5. The low file was given second,
    // so its rows close the output.
    EXPECT_EQ(rows.back().rfind(low + ",5,", 0), 0u) << rows.back();
    const std::string at_root = std::string(",") + ROOT_LABEL + ",at frequency";
    // Compares the end of the row: the start position is the row's length less that of the
    // expected tail.
    EXPECT_EQ(rows.back().compare(rows.back().size() - at_root.size(), at_root.size(), at_root), 0) << rows.back();

    // No --format is given here, so this is the default text report, with the review added after
    // it.
    const CommandRun text = run({"analyze", "--review", low});
    ASSERT_EQ(text.status, 0);
    EXPECT_EQ(
        text.out.rfind(low + "\n  WAV (Microsoft), Signed 16 bit PCM, 44100 Hz, 1 channel, 0:02.00, 6 frames\n", 0), 0u)
        << text.out;
    EXPECT_NE(text.out.find("    " ROOT_LABEL ": "), std::string::npos);
    EXPECT_NE(text.out.find("steady tone"), std::string::npos);
    EXPECT_NE(
        text.out.find(MEMO " Narrative Summary:\nOverall, your " ROOT_LABEL " is strongly activated at about 100.0%."),
        std::string::npos)
        << "the review takes the detections as hit counts";
}

// The same file is given twice, so both pictures would have one name; the second gets "-2" before
// its ending and does not overwrite the first. The folder is not made by the test, so it has to
// come into being during the run. The content compared is the word "picture", which makes this a
// test of names and not of drawing.
TEST(AnalyzeCommand, TimelinePicturesAreNamedAfterTheirFiles) {
    ScratchDir dir;
    const std::string a = tone_file(dir, "a.wav", 528);
    const std::string pictures = (dir.path() / "pictures").string();
    const CommandRun result = run({"analyze", "--format", "csv", "--timeline", pictures, a, a});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_bytes(pictures + "/a.wav.png"), "picture");
    EXPECT_EQ(read_bytes(pictures + "/a.wav-2.png"), "picture");
}

// The test makes no a.wav, and a missing recording gives status 1 in other tests, so status 2
// shows that the words are judged before a file is opened. Among the less obvious cases,
// "--files-from -" beside "-" asks for standard input twice, and "-0" has no list to apply to.
TEST(AnalyzeCommand, BadUsageExitsWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"analyse", "a.wav"},
        {"analyze"},
        {"analyze", "--format", "xml", "a.wav"},
        {"analyze", "--strength", "0", "a.wav"},
        {"analyze", "--strength", "21", "a.wav"},
        {"analyze", "--strength", "ten", "a.wav"},
        {"analyze", "-j"},
        {"analyze", "--loud", "a.wav"},
        {"analyze", "--review", "--format", "csv", "a.wav"},
        {"analyze", "--files-from", "-", "-"},
        {"analyze", "-0", "a.wav"},
        {"analyze", "--files-from="},
    };
    for (const auto& words : cases) {
        const CommandRun result = run(words);
        EXPECT_EQ(result.status, 2) << ::testing::PrintToString(words);
        // Standard output stays empty on a usage error, so a script that reads reports from it
        // never takes a message for data.
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(result.err.empty());
    }
    // Above 20 the threshold passes the clip of every bin: said, not run.
    EXPECT_NE(run({"analyze", "--strength", "21", "a.wav"}).err.find("--strength takes 1 to 20, not 21"),
              std::string::npos);
    EXPECT_EQ(run({"--version"}).out, "orvelune " + program_version() + "\n");
    const CommandRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("orvelune analyze [OPTION...] FILE|FOLDER..."), std::string::npos);
    // The command's own help is no usage error.
    for (const char* asked : {"--help", "-h"}) {
        const CommandRun own = run({"analyze", asked});
        EXPECT_EQ(own.status, 0);
        EXPECT_EQ(own.out, help.out);
        EXPECT_EQ(own.err, "");
    }
}

// A list names files and folders after the arguments, a line or a NUL each,
// so that a scheduler can hand each machine its share.
TEST(AnalyzeCommand, FilesFromAListComeAfterTheArgumentsInTheListsOrder) {
    ScratchDir dir;
    const std::string a = tone_file(dir, "a.wav", 396);
    const std::string b = tone_file(dir, "b.wav", 528);
    const std::string c = tone_file(dir, "with\nnewline.wav", 741);
    const std::string lines = (dir.path() / "lines.txt").string();
    // The blank line between the two names must be passed over and not taken as a file with an
    // empty name.
    write_bytes(lines, b + "\n\n" + a + "\n");
    const std::string nuls = (dir.path() / "nuls.txt").string();
    // The NULs are built as one-character strings because a literal "\0" would convert to an empty
    // string and add nothing.
    write_bytes(nuls, c + std::string(1, '\0') + a + std::string(1, '\0'));
    // Takes the first field of each row, the header's included, so the lists it gives begin with
    // "file". It fits only paths without a comma or a line end, which is why the NUL list below is
    // checked row by row.
    const auto files_of = [](const CommandRun& result) {
        std::vector<std::string> files;
        for (const std::string& row : lines_of(result.out)) files.push_back(row.substr(0, row.find(',')));
        return files;
    };
    const CommandRun listed = run({"analyze", "--format", "summary-csv", a, "--files-from", lines});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // a is both an argument and in the list, and it is reported for each: first the argument, then
    // the list's b and a in the order written.
    EXPECT_EQ(files_of(listed), (std::vector<std::string>{"file", a, b, a}));
    const CommandRun nul = run({"analyze", "--format", "summary-csv", "-0", "--files-from=" + nuls});
    EXPECT_EQ(nul.status, 0) << nul.err;
    // The name with a line end in it comes whole, quoted as CSV keeps it.
    const std::vector<std::string> rows = lines_of(nul.out);
    // Three records make four lines here, the header, two for the name that holds a line end, and
    // one for a. Joining rows 1 and 2 with the line end puts the name together again.
    ASSERT_EQ(rows.size(), 4u) << nul.out;
    EXPECT_EQ(rows[1] + "\n" + rows[2].substr(0, rows[2].find(',')), "\"" + c + "\"");
    EXPECT_EQ(rows[3].substr(0, rows[3].find(',')), a);
    // A list that cannot be read gives status 1, like a missing recording, and not the 2 of a
    // usage error.
    const CommandRun missing = run({"analyze", "--files-from", lines + ".gone"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "orvelune: --files-from " + lines + ".gone: No such file or directory\n");
    EXPECT_EQ(missing.out, "");
}

// The name is used as the file's ending and in the failure trace; the format is libsndfile's
// container and encoding flags joined with a bitwise or.
struct FuzzFormat {
    const char* name;
    int format;
};

// Truncated and byte-flipped copies of small files of every format: each is
// analyzed or refused with a reason, never a crash or a hang.
TEST(AnalyzeCommand, DamagedFilesOfEveryFormatAreAnalyzedOrRefused) {
    ScratchDir dir;
    const FuzzFormat formats[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    // One sound serves all the formats, so its rate has to suit each of them: Opus takes 48000 Hz
    // but not 44100.
    Sound sound = testing::with_channels(testing::tones({{528, 3000}, {432, 2000}}, 0.8, 48000), 2);
    // A fixed seed makes the engine give the same numbers on every run, so a failure can be met
    // again. The engine is shared by all the formats, so adding or moving one changes the damage
    // done to those after it.
    std::mt19937 random(99);
    for (const FuzzFormat& f : formats) {
        SCOPED_TRACE(f.name);
        const std::string original = (dir.path() / (std::string("original.") + f.name)).string();
        testing::write_sound(original, sound, f.format);
        const std::string bytes = read_bytes(original);
        // With more than 200 bytes, the range for the early flips below is 0 to 200 in every
        // format.
        ASSERT_GT(bytes.size(), 200u);
        std::vector<std::string> damaged;
        // The cuts run from almost nothing to almost everything; a file of 10000 bytes is left
        // with 100, 500, 1000, 2500, 5000, 9000 and 9900.
        for (const double share : {0.01, 0.05, 0.1, 0.25, 0.5, 0.9, 0.99}) {
            damaged.push_back(bytes.substr(0, size_t(double(bytes.size()) * share)));
        }
        // Of the 24 flipped copies, the first 12 are hit near the start, where headers lie, and
        // the rest anywhere. Each gets 1 to 4 flips in turn: copy 0 gets 1, copy 3 gets 4, copy 4
        // gets 1 again. Two flips may land on the same bit and undo each other, which does no
        // harm, since an intact file may pass as analyzed.
        for (int copy = 0; copy < 24; ++copy) {
            std::string flipped = bytes;
            std::uniform_int_distribution<size_t> at(
                0, copy < 12 ? std::min<size_t>(bytes.size() - 1, 200) : bytes.size() - 1);
            for (int flip = 0; flip < 1 + copy % 4; ++flip) flipped[at(random)] ^= char(1 << (random() % 8));
            damaged.push_back(flipped);
        }
        std::vector<std::string> words = {"analyze", "--format", "json", "-j", "2"};
        for (size_t i = 0; i < damaged.size(); ++i) {
            const std::string path = (dir.path() / ("damaged" + std::to_string(i) + "." + f.name)).string();
            write_bytes(path, damaged[i]);
            words.push_back(path);
        }
        const CommandRun result = run(words);
        const std::vector<std::string> reports = lines_of(result.out);
        // Seven cuts and 24 flipped copies make 31 reports per format; a file left out or reported
        // twice would change the count.
        ASSERT_EQ(reports.size(), damaged.size());
        for (size_t i = 0; i < reports.size(); ++i) {
            const bool refused = reports[i].find("\"error\":") != std::string::npos;
            EXPECT_TRUE(refused || reports[i].find("\"tuning\":") != std::string::npos) << reports[i];
        }
        // One line on standard error for each file refused or read only in part.
        EXPECT_EQ(lines_of(result.err).size(), size_t(std::count_if(reports.begin(), reports.end(), [](auto& r) {
                      return r.find("\"error\":") != std::string::npos || r.find("\"warning\":") != std::string::npos;
                  })));
    }
}

}  // namespace
}  // namespace orvelune

namespace orvelune {
namespace {

// The tree mixes files that must be found, at several depths, with things the walk must leave out:
// a hidden folder, a picture, a link back up and a folder without permissions. The good files hold
// 432 Hz or 528 Hz, so a row can be checked against the file it names.
TEST(AnalyzeCommand, AFolderIsWalkedInNameOrderOneFileToAThreadWithOneRowEach) {
    ScratchDir dir;
    const std::filesystem::path root = dir.path() / "Music";
    std::filesystem::create_directories(root / "b" / "inner");
    std::filesystem::create_directories(root / "a");
    std::filesystem::create_directories(root / ".cache");
    Sound tone = testing::tones({{528, 3000}}, 3.0);
    testing::add_noise(tone, 4, 3);
    const Sound stereo = testing::with_channels(testing::tones({{432, 3000}}, 3.0, 48000), 2);
    testing::write_sound((root / "b" / "inner" / "c.wav").string(), tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    testing::write_sound((root / "a" / "b.flac").string(), stereo, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    testing::write_sound((root / "a" / "a.mp3").string(), stereo, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    testing::write_sound((root / "b" / "d.ogg").string(), tone, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    testing::write_sound((root / ".cache" / "e.wav").string(), tone, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    write_bytes((root / "b" / "broken.wav").string(), "RIFF but no more");
    write_bytes((root / "a" / "cover.jpg").string(), "not sound");
    // The link points from b back to Music itself, so a walk that followed it would find the same
    // files again through b/loop, over and over.
    std::filesystem::create_directory_symlink("..", root / "b" / "loop");
    // Root can list a folder whatever its permissions, so the locked folder is made only for other
    // users, and the number of error lines expected below depends on it.
    const bool locked = geteuid() != 0;
    if (locked) {
        std::filesystem::create_directories(root / "locked");
        chmod((root / "locked").c_str(), 0);
    }
    const std::string named = tone_file(dir, "named.wav", 396);

    const CommandRun one = run({"analyze", "--format", "summary-csv", "-j", "1", named, root.string()});
    // The permissions come back before the assertions, because a failing ASSERT leaves the test at
    // once. The later runs can list the folder, and as it is empty their output still matches.
    if (locked) chmod((root / "locked").c_str(), 0755);
    EXPECT_EQ(one.status, 1) << "the broken file counts as failed";
    std::vector<std::string> files;
    std::vector<std::string> rows = lines_of(one.out);
    // A header and six files: the named one and five from the tree.
    ASSERT_EQ(rows.size(), 7u) << one.out;
    for (size_t i = 1; i < rows.size(); ++i) files.push_back(rows[i].substr(0, rows[i].find(',')));
    const std::string r = root.string() + "/";
    // The argument given first comes first, then the tree by name. Files and folders are sorted
    // together: in b, "broken.wav" and "d.ogg" come before the folder "inner".
    EXPECT_EQ(files, (std::vector<std::string>{named, r + "a/a.mp3", r + "a/b.flac", r + "b/broken.wav", r + "b/d.ogg",
                                               r + "b/inner/c.wav"}));
    // Rows 2 and 3 are the two stereo files in a, made at 432 Hz; rows 5 and 6 are d.ogg and
    // c.wav, made at 528 Hz. Row 4 between them is the broken file.
    for (const size_t row : {2, 3}) EXPECT_NE(rows[row].find(",432 Hz " EN_DASH), std::string::npos) << rows[row];
    for (const size_t row : {5, 6}) EXPECT_NE(rows[row].find(",528 Hz " EN_DASH), std::string::npos) << rows[row];
    // A failed file keeps its row, with the measured columns left empty and the reason in the
    // last. The run of commas follows the number of columns, so a new column changes this line.
    EXPECT_EQ(rows[4], r + "b/broken.wav,,,,,,,,,,,,,,,,,,,,,,,Format not recognised.");
    std::vector<std::string> errors = lines_of(one.err);
    // The locked folder adds one line, which must come before the broken file's although "b" sorts
    // before "locked".
    ASSERT_EQ(errors.size(), locked ? 2u : 1u) << one.err;
    EXPECT_EQ(errors.back(), "orvelune: " + r + "b/broken.wav: Format not recognised.");

    // The same bytes whatever the threads, and a report per file in turn.
    EXPECT_EQ(run({"analyze", "--format", "summary-csv", "-j", "3", named, root.string()}).out, one.out);
    EXPECT_EQ(run({"analyze", "--format", "json", "-j", "3", root.string()}).out,
              run({"analyze", "--format", "json", "-j", "1", root.string()}).out);

    // A folder that holds files but no sound counts as a failure with status 1. The skipped
    // picture is mentioned only with --verbose, where its line comes first.
    const std::filesystem::path empty = dir.path() / "empty";
    std::filesystem::create_directories(empty / "only" / "covers");
    write_bytes((empty / "only" / "covers" / "front.jpg").string(), "not sound");
    const CommandRun none = run({"analyze", empty.string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "orvelune: no audio files in " + empty.string() + "\n");
    const CommandRun verbose = run({"analyze", "--verbose", empty.string()});
    EXPECT_EQ(lines_of(verbose.err).front(),
              "orvelune: " + (empty / "only" / "covers" / "front.jpg").string() + ": not audio, skipped");
}

// The missing file has a row of its own with the reason in it, so the table has three lines and
// the status is 1 although the first file was analyzed. A tone made at 396 Hz must land on the 396
// Hz row with no offset. As with CSV, --review does not go with this format and gives status 2.
TEST(AnalyzeCommand, TheSummaryTableHasARowPerFileUnderAHeader) {
    ScratchDir dir;
    const std::string low = tone_file(dir, "low.wav", 396);
    const CommandRun table = run({"analyze", "--format=summary", low, (dir.path() / "gone.wav").string()});
    EXPECT_EQ(table.status, 1);
    const std::vector<std::string> rows = lines_of(table.out);
    ASSERT_EQ(rows.size(), 3u) << table.out;
    EXPECT_EQ(rows[0].rfind("File", 0), 0u);
    EXPECT_NE(rows[1].find("396.00 Hz (396 Hz row, +0.0 \xC2\xA2)"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find("No such file or directory"), std::string::npos) << rows[2];
    EXPECT_EQ(run({"analyze", "--format", "summary", "--review", low}).status, 2);
}

}  // namespace
}  // namespace orvelune
