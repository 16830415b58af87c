#include "core/util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/util/fd_io.h"

namespace orvelune {

namespace {

[[noreturn]] void fail(const std::string& path, int error) {
    throw std::runtime_error("Cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

void write_file_atomically(const std::string& path, const std::string& content) {
    // A short hidden name beside the target, whatever the target's length:
    // a folder walk passes it over should it ever be left behind.
    const size_t slash = path.rfind('/');
    std::string pattern = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".orvelune-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) fail(path, errno);
    const std::string temporary(name.data());
    const auto discard = [&](int error) {
        close(fd);
        unlink(temporary.c_str());
        fail(path, error);
    };
    if (const int error = write_all(fd, content.data(), content.size())) discard(error);
    // mkstemp makes the file private; a saved file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0 || fsync(fd) != 0) discard(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        fail(path, error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        fail(path, error);
    }
}

}  // namespace orvelune
