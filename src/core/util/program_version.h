#pragma once

#include <string>

namespace orvelune {

// "1.4.0": this program's version.
std::string program_version();

}  // namespace orvelune
