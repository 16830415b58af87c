/*
 * Puts an output stream on a file descriptor. Characters gather in the buffer until it is full or
 * flushed, then leave through write_out(), which stops writing for good after the first failure.
 */
#include "core/util/fd_stream.h"

#include <cstring>

#include "core/util/fd_io.h"

namespace orvelune {

FdStreamBuffer::FdStreamBuffer(int fd, size_t buffer_bytes) : fd_(fd), buffer_(buffer_bytes) {
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
}

FdStreamBuffer::~FdStreamBuffer() {
    sync();
}

bool FdStreamBuffer::write_out(const char* data, size_t size) {
    if (error_ == 0) error_ = write_all(fd_, data, size);
    return error_ == 0;
}

int FdStreamBuffer::sync() {
    const bool written = write_out(pbase(), size_t(pptr() - pbase()));
    // The buffer is emptied after a failure too, so its content is dropped, not retried.
    if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written ? 0 : -1;
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type c) {
    if (sync() != 0) return traits_type::eof();
    // Called with end-of-file there is no character to store, only the flush; not_eof() reports
    // success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (buffer_.empty()) return write_out(&ch, 1) ? c : traits_type::eof();
    *pptr() = ch;
    pbump(1);
    return c;
}

std::streamsize FdStreamBuffer::xsputn(const char* data, std::streamsize size) {
    if (size <= epptr() - pptr()) {
        std::memcpy(pptr(), data, size_t(size));
        pbump(int(size));
        return size;
    }
    if (sync() != 0) return 0;
    // Data as large as the buffer skips it; the flush above keeps the bytes in order.
    if (size_t(size) >= buffer_.size()) return write_out(data, size_t(size)) ? size : 0;
    std::memcpy(pptr(), data, size_t(size));
    pbump(int(size));
    return size;
}

FdStream::FdStream(int fd, size_t buffer_bytes) : std::ostream(nullptr), buffer_(fd, buffer_bytes) {
    // The base is built before `buffer_`, so it starts with no buffer; attaching one here also
    // clears the error state that caused.
    rdbuf(&buffer_);
}

std::string write_error_text(const std::ostream& out) {
    const auto* buffer = dynamic_cast<const FdStreamBuffer*>(out.rdbuf());
    return buffer && buffer->error() != 0 ? std::strerror(buffer->error()) : "write error";
}

}  // namespace orvelune
