/*
 * Checks that text written straight to standard error is caught, cut into lines and passed to a
 * handler, first with plain writes and then with a real decoder under the analyze command.
 * LibraryMessages works for as long as the object lives, so each test keeps it in an inner block
 * and looks at the final result after that block.
 */
#include "core/analyze/library_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/analyze/analyze_command.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"

namespace orvelune {
namespace {

// Writes to the descriptor itself, past the buffers of C++ and C streams, so the text is out at
// once and in order.
void say_on_descriptor_two(const std::string& text) {
    ASSERT_EQ(write(STDERR_FILENO, text.data(), text.size()), ssize_t(text.size()));
}

TEST(LibraryMessages, LinesWrittenToStandardErrorReachTheHandlerWholeAndInOrder) {
    // Declared outside the block because the handler holds a reference to it and must not outlive
    // it.
    std::vector<std::string> lines;
    {
        LibraryMessages messages;
        messages.set_handler([&](const std::string& line) { lines.push_back(line); });
        say_on_descriptor_two("Note: Trying to resync...\nNote: Skipped 96");
        // Finishes the line begun by the write before; the handler must get one line, not two
        // pieces.
        say_on_descriptor_two(" bytes in input.\n");
        // Only after draining is the handler sure to have had everything written so far, so the
        // check has to follow it.
        messages.drain();
        EXPECT_EQ(lines, (std::vector<std::string>{"Note: Trying to resync...", "Note: Skipped 96 bytes in input."}));
        say_on_descriptor_two("a line left without its end");
        messages.drain();
        // With the handler gone, later text is thrown away, which is why the count below stays at
        // 3.
        messages.set_handler(nullptr);
        say_on_descriptor_two("dropped\n");
    }
    EXPECT_EQ(lines.back(), "a line left without its end");
    EXPECT_EQ(lines.size(), 3u);
}

// mpg123 warns of a cut MP3's Xing header on standard error by itself.
TEST(LibraryMessages, ADecodersLinesNameTheirFileWithVerboseAndAreDroppedWithout) {
    testing::ScratchDir dir;
    const std::string whole = (dir.path() / "whole.mp3").string();
    const int mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    if (!testing::can_write(mp3)) GTEST_SKIP() << "libsndfile cannot write MP3";
    testing::write_sound(whole, testing::tones({{528, 6000}}, 10.0), mp3);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = (dir.path() / "cut.mp3").string();
    // Keeps the first third: the header still promises the full length, which the data no longer
    // has.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 3);

    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        std::ostringstream out;
        std::ostringstream err;
        {
            LibraryMessages messages;
            std::vector<std::string> words = {"analyze", "--format", "summary", cut};
            if (verbose) words.push_back("-v");
            CommandContext context;
            context.library_messages = &messages;
            EXPECT_EQ(run_command_line(words, out, err, context), 1);
        }
        // Read after the capture has ended, so no late line can be missed.
        const std::string said = err.str();
        EXPECT_NE(said.find("orvelune: " + cut + ": truncated: "), std::string::npos) << said;
        const bool decoder_named = said.find("orvelune: " + cut + ": decoder: ") != std::string::npos;
        EXPECT_EQ(decoder_named, verbose) << said;
        // Without verbose the word must not occur at all, not even on a line that names no file.
        EXPECT_EQ(said.find("decoder:") != std::string::npos, verbose) << said;
    }
}

}  // namespace
}  // namespace orvelune
