#pragma once

#include <cstddef>
#include <string>

namespace orvelune {

// Writes all `size` bytes, going on after interruptions and short writes.
// 0, or the errno of the failure (EIO where a write took nothing and gave no
// reason).
int write_all(int fd, const char* data, size_t size);

// Reads to the end, appending to `text`. 0, or the errno of the failure.
int read_all(int fd, std::string& text);

}  // namespace orvelune
