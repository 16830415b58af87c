#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <iosfwd>

namespace orvelune {

// An unnamed temporary file that is written to the end and read back whole,
// for what a long recording brings by the hundred thousand: memory stays
// the same for hours as for minutes. Gone when the object is.
class TemporaryFile {
public:
    // Throws std::runtime_error when no temporary file can be made.
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Adds at the end. A failure is remembered and reported by read_back.
    void append(const void* data, size_t bytes);

    // Calls `piece` with everything written, from the start, in pieces of
    // PIECE bytes but for the last; writing may go on afterwards. Throws
    // std::runtime_error when a write failed or the file cannot be read.
    static constexpr size_t PIECE = 1 << 16;
    void read_back(const std::function<void(const char* data, size_t bytes)>& piece) const;
    void copy_to(std::ostream& out) const;

private:
    std::FILE* file_;
    bool failed_ = false;
};

}  // namespace orvelune
