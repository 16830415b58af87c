#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace orvelune {

// Writes to a descriptor, keeping the first failure's errno: the standard
// streams say only that a write failed, and a full disk or a closed pipe
// deserves its name.
class FdStreamBuffer : public std::streambuf {
public:
    // With `buffer_bytes` 0 every write goes out at once.
    FdStreamBuffer(int fd, size_t buffer_bytes);
    ~FdStreamBuffer() override;

    // errno of the first write that failed; 0 while none has.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* data, std::streamsize size) override;
    int sync() override;

private:
    bool write_out(const char* data, size_t size);

    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

class FdStream : public std::ostream {
public:
    explicit FdStream(int fd, size_t buffer_bytes = 1 << 16);
    int error() const { return buffer_.error(); }

private:
    FdStreamBuffer buffer_;
};

// Why writing to `out` failed: the error's text for a stream on a
// descriptor, "write error" for any other.
std::string write_error_text(const std::ostream& out);

}  // namespace orvelune
