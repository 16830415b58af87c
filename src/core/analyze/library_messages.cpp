/*
 * Puts a pipe in the place of descriptor 2 and has one thread cut what comes through it into lines
 * for the handler. The constructor keeps a duplicate of the old descriptor, through which the
 * program's own lines still go out. drain() sends a mark down the same pipe and waits until the
 * reader has counted it. mutex_ guards the handler and both drain counters.
 */
#include "core/analyze/library_messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <vector>

#include "core/util/fd_io.h"

namespace orvelune {

namespace {

// Put into the pipe by drain(): a line no library writes.
const std::string DRAIN_MARK =
    "\x1f"
    "orvelune-drain";

}  // namespace

LibraryMessages::LibraryMessages() {
    std::cerr.flush();
    int ends[2];
    // Asking for 3 or above keeps the duplicate off the three standard descriptors.
    const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original >= 0 && pipe2(ends, O_CLOEXEC) == 0) {
        original_fd_ = original;
        pipe_read_ = ends[0];
        pipe_write_ = ends[1];
        dup2(pipe_write_, STDERR_FILENO);
        reader_ = std::thread([this] { read_lines(); });
    } else if (original >= 0) {
        ::close(original);
    }
    // Unbuffered: each line goes out whole, at once.
    original_ = std::make_unique<FdStream>(original_fd_, 0);
}

LibraryMessages::~LibraryMessages() {
    if (pipe_write_ < 0) return;
    drain();
    set_handler(nullptr);
    dup2(original_fd_, STDERR_FILENO);
    ::close(pipe_write_);  // the reader sees the end once descriptor 2 is given back
    reader_.join();
    ::close(pipe_read_);
    ::close(original_fd_);
}

// The reader calls the handler with this mutex held, so taking it waits out a call in progress.
// For the same reason a handler must not call set_handler() or drain() itself.
void LibraryMessages::set_handler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
}

void LibraryMessages::drain() {
    if (pipe_write_ < 0) return;
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned long asked = ++drains_asked_;
    // Let go before the write: the reader needs the mutex to pass lines on, and with a full pipe
    // each side would wait for the other.
    lock.unlock();
    const std::string mark = DRAIN_MARK + "\n";
    write_all(STDERR_FILENO, mark.data(), mark.size());
    lock.lock();
    drained_.wait(lock, [&] { return drains_done_ >= asked; });
}

void LibraryMessages::read_lines() {
    std::vector<char> buffer(4096);
    std::string line;
    for (;;) {
        const ssize_t got = ::read(pipe_read_, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[size_t(i)] != '\n') {
                line += buffer[size_t(i)];
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            // The mark may end a line a library left without its end.
            const bool mark = line.size() >= DRAIN_MARK.size() &&
                              line.compare(line.size() - DRAIN_MARK.size(), DRAIN_MARK.size(), DRAIN_MARK) == 0;
            // "abc" left without its newline arrives joined to the mark and goes on as "abc"; a
            // mark on its own leaves an empty line, which the handler does not get.
            if (mark) line.resize(line.size() - DRAIN_MARK.size());
            if (!line.empty() && handler_) handler_(line);
            if (mark) {
                ++drains_done_;
                drained_.notify_all();
            }
            line.clear();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!line.empty() && handler_) handler_(line);
    // No mark can come after the end of the pipe, so any drain() still waiting is released here.
    drains_done_ = drains_asked_;
    drained_.notify_all();
}

}  // namespace orvelune
