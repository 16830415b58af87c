#pragma once

#include <string>

namespace orvelune {

// Writes `content` to `path` whole or not at all: into a new file beside it,
// then renamed over it. Throws std::runtime_error naming the file and the
// reason; nothing is left behind on failure.
void write_file_atomically(const std::string& path, const std::string& content);

}  // namespace orvelune
