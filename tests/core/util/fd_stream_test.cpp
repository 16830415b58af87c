/*
 * Tests an output stream over a file descriptor: text must arrive whole even when it overflows the
 * buffer, and a failed write must leave its errno for write_error_text() to name.
 */
#include "core/util/fd_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

namespace orvelune {
namespace {

TEST(FdStream, WritesWholeThroughItsBufferAndNamesTheFailureOfAFullDisk) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        // The first line alone is 47 bytes, so it has to pass through the 16-byte buffer in pieces
        // or around it.
        FdStream out(ends[1], 16);
        out << "a line longer than the buffer of sixteen bytes\n" << 'x' << 42 << '\n';
        out.flush();
        EXPECT_TRUE(out.good());
        EXPECT_EQ(out.error(), 0);
    }
    char read_back[128] = {};
    ASSERT_GT(read(ends[0], read_back, sizeof read_back), 0);
    EXPECT_STREQ(read_back, "a line longer than the buffer of sixteen bytes\nx42\n");
    close(ends[0]);
    close(ends[1]);

    // Writes to /dev/full fail with ENOSPC, as on a full disk.
    const int full = open("/dev/full", O_WRONLY);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    FdStream out(full);
    out << "nowhere to go\n";
    out.flush();
    EXPECT_FALSE(out.good());
    EXPECT_EQ(write_error_text(out), std::strerror(ENOSPC));
    close(full);

    // A stream of another type has no errno to offer, so the text is generic.
    const std::ostringstream other;
    EXPECT_EQ(write_error_text(other), "write error");
}

}  // namespace
}  // namespace orvelune
