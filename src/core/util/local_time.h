#pragma once

#include <string>

namespace orvelune {

// The current local wall-clock time formatted with a strftime pattern.
std::string local_time_text(const char* pattern);

}  // namespace orvelune
