/*
 * Loops over the system's read and write until all bytes are moved, turning failures into errno
 * values for the caller.
 */
#include "core/util/fd_io.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace orvelune {

int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return done < 0 ? errno : EIO;
        // After 4 of 10 bytes, the next round offers the remaining 6.
        data += done;
        size -= size_t(done);
    }
    return 0;
}

int read_all(int fd, std::string& text) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // What was read before the failure stays in `text`.
        if (got < 0) return errno;
        if (got == 0) return 0;
        text.append(buffer.data(), size_t(got));
    }
}

}  // namespace orvelune
