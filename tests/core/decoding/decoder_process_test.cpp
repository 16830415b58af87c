// The decoding process: faults made inside FFmpeg's libraries for single
// files of a folder cost those files alone, and the process reaches nothing
// but its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/analyze/command_runs.h"
#include "core/decoding/decoding_process.h"
#include "support/loopback_listener.h"
#include "support/scratch_dir.h"

namespace orvelune {
namespace {

using testing::ScratchDir;

// Sixteen AAC, FLAC and MP3 files with a 528 Hz tone; six of them meet a
// fault on their 20th packet or read (within the first second): a crash, a
// hang, an allocation that runs away, and an attempt to open a file and to
// connect, inside FFmpeg's decoding and inside libsndfile's. The run goes on
// to the end, each row in order, each fault named in its own row, and with
// the exit status of a run with damaged files.
TEST(DecoderProcess, AFaultInsideTheDecoderCostsOneFileAndNothingEscapes) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's runtime must come first and maps more than the limit";
#endif
    ScratchDir dir;
    // FFmpeg decodes the AAC files, libsndfile (libFLAC, mpg123) the others.
    const std::vector<std::string> names = {"a.m4a", "b.m4a",      "crash.m4a", "c.m4a",        "d.m4a", "hang.m4a",
                                            "e.m4a", "f.m4a",      "g.flac",    "allocate.m4a", "h.m4a", "escape.m4a",
                                            "i.m4a", "crash.flac", "j.mp3",     "allocate.mp3"};
    for (const std::string& name : names) {
        const std::string encoding = name.find(".m4a") != std::string::npos ? "-c:a aac -b:a 96k" : "";
        const std::string command =
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
            "sine=frequency=528:sample_rate=44100:duration=2 " +
            encoding + " '" + (dir.path() / name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const testing::LoopbackListener listener;
    setenv("ORVELUNE_TEST_PORT", std::to_string(listener.port()).c_str(), 1);
    setenv("LD_PRELOAD", DECODER_FAULTS, 1);
    end_decoder_server();  // the next one takes the faults
    const testing::CommandRun result =
        testing::run({"analyze", "--format", "summary-csv", "-j", "2", dir.path().string()});
    unsetenv("LD_PRELOAD");
    unsetenv("ORVELUNE_TEST_PORT");
    end_decoder_server();

    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(listener.connected()) << "the decoder connected";
    const std::vector<std::string> rows = testing::lines_of(result.out);
    ASSERT_EQ(rows.size(), names.size() + 1) << result.out;
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        const std::string& row = rows[i + 1];
        SCOPED_TRACE(row);
        EXPECT_NE(row.find(sorted[i]), std::string::npos);
        const std::string name = sorted[i];
        if (name.rfind("crash.", 0) == 0) {
            EXPECT_NE(row.find("the decoder crashed (signal 11)"), std::string::npos);
        } else if (name == "hang.m4a") {
            EXPECT_NE(row.find("the decoder stopped making progress for 30 s"), std::string::npos);
        } else if (name.rfind("allocate.", 0) == 0) {
            EXPECT_NE(row.find("the decoder needed more than 1 GiB"), std::string::npos);
        } else {
            EXPECT_NE(row.find(",528,"), std::string::npos) << "a whole file, its tone found";
            EXPECT_EQ(row.find("decoder"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace orvelune
