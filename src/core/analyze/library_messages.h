#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "core/util/fd_stream.h"

namespace orvelune {

// Lines that decoding libraries write straight to standard error ("Note:
// Trying to resync...", "Warning: Xing stream size off..."), taken off it:
// while an object lives, descriptor 2 is a pipe whose lines go to the
// handler, one at a time, and the program's own lines go to the terminal
// through original(). Without a handler the lines are dropped. Where no pipe
// can be made, everything passes as it was.
class LibraryMessages {
public:
    using Handler = std::function<void(const std::string& line)>;

    LibraryMessages();
    // Lets through what is still in the pipe, then gives descriptor 2 back.
    ~LibraryMessages();
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Standard error as it was.
    std::ostream& original() { return *original_; }
    int original_fd() const { return original_fd_; }

    // Once set_handler returns, the previous handler is called no more.
    void set_handler(Handler handler);
    // Waits until every line written so far has reached the handler.
    void drain();

private:
    void read_lines();

    int original_fd_ = 2;
    int pipe_write_ = -1;
    int pipe_read_ = -1;
    std::unique_ptr<FdStream> original_;
    std::mutex mutex_;
    std::condition_variable drained_;
    Handler handler_;
    unsigned long drains_asked_ = 0;
    unsigned long drains_done_ = 0;
    std::thread reader_;
};

}  // namespace orvelune
