/*
 * Keeps bulk data in a C temporary file instead of memory. Appends go to the end, and read_back()
 * flushes, rewinds and hands the content out in pieces, then returns to the end for more appends.
 * A failed append is kept in `failed_`, which moves along with the file.
 */
#include "core/util/temporary_file.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvelune {

TemporaryFile::TemporaryFile() : file_(std::tmpfile()) {
    if (!file_) throw std::runtime_error(std::string("cannot make a temporary file: ") + std::strerror(errno));
}

TemporaryFile::~TemporaryFile() {
    if (file_) std::fclose(file_);
}

// The source is left with a null file, which its destructor skips.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), failed_(other.failed_) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        if (file_) std::fclose(file_);
        file_ = std::exchange(other.file_, nullptr);
        failed_ = other.failed_;
    }
    return *this;
}

void TemporaryFile::append(const void* data, size_t bytes) {
    if (bytes > 0 && std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
}

void TemporaryFile::read_back(const std::function<void(const char* data, size_t bytes)>& piece) const {
    // C requires a flush or a seek between writing and reading the same stream.
    if (failed_ || std::fflush(file_) != 0) throw std::runtime_error("the temporary file could not be written");
    // Writing goes on at the end, also when `piece` throws.
    struct BackToTheEnd {
        std::FILE* file;
        ~BackToTheEnd() { std::fseek(file, 0, SEEK_END); }
    } back_to_the_end{file_};
    // Also clears an earlier error mark, so the check after the loop sees only this pass.
    std::rewind(file_);
    std::vector<char> buffer(PIECE);
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file_)) > 0) piece(buffer.data(), got);
    // fread gives 0 at the end and on an error alike; only ferror tells them apart.
    if (std::ferror(file_)) throw std::runtime_error("the temporary file could not be read back");
}

void TemporaryFile::copy_to(std::ostream& out) const {
    read_back([&](const char* data, size_t bytes) { out.write(data, std::streamsize(bytes)); });
}

}  // namespace orvelune
