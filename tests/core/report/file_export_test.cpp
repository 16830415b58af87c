/*
 * Checks the text of a spectrum's CSV and the way a file is put on disk. The atomic write is
 * judged by its directory: after success or failure, the entries there must be just the expected
 * ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/report/spectrum_csv.h"
#include "core/util/atomic_file.h"
#include "support/scratch_dir.h"

namespace orvelune {
namespace {

std::string read_all(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(SpectrumCsv, HeaderThenOneExactRowPerBin) {
    // Values must print exactly yet briefly: 0.1 stays 0.1, while 10836.013914031068 keeps all its
    // digits.
    EXPECT_EQ(spectrum_csv({0.0, 2.691650390625, 5.38330078125}, {10834.0, 10836.013914031068, 0.1}, {0.0, 2.5, 0.1}),
              "frequency_hz,magnitude,adjusted_magnitude\n"
              "0,10834,0\n"
              "2.691650390625,10836.013914031068,2.5\n"
              "5.38330078125,0.1,0.1\n");
    EXPECT_EQ(spectrum_csv({}, {}, {}), "frequency_hz,magnitude,adjusted_magnitude\n");
}

TEST(AtomicFile, WritesWholeOrLeavesNothing) {
    testing::ScratchDir scratch;
    const std::string path = (scratch.path() / "spectrum.csv").string();
    write_file_atomically(path, "first\n");
    write_file_atomically(path, "second, longer\n");
    EXPECT_EQ(read_all(path), "second, longer\n");
    // One entry after two writes shows that the second replaced the first and no temporary file
    // stayed beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);

    std::filesystem::create_directory(scratch.path() / "taken");
    // Two ways to fail: the first path's parent directory doesn't exist, and the second path is
    // itself a directory.
    for (const std::string& bad :
         {(scratch.path() / "missing" / "a.csv").string(), (scratch.path() / "taken").string()}) {
        SCOPED_TRACE(bad);
        try {
            write_file_atomically(bad, "text");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("Cannot write " + bad + ": ", 0), 0u) << error.what();
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 2);  // no stray temporary
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "taken"));
}

}  // namespace
}  // namespace orvelune
