/*
 * Formats the current time in a fixed buffer; a result too long for its 128 bytes comes back
 * empty.
 */
#include "core/util/local_time.h"

#include <ctime>

namespace orvelune {

std::string local_time_text(const char* pattern) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &local);
    return std::string(buffer, length);
}

}  // namespace orvelune
