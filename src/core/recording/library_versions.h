#pragma once

#include <string>
#include <vector>

namespace orvelune {

struct LibraryVersion {
    std::string name;
    std::string version;  // as the library reports it; empty where it reports none
};

// The libraries that read, convert and transform recordings.
std::vector<LibraryVersion> analysis_libraries();

}  // namespace orvelune
