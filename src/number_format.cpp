/*
 * Turns doubles into decimal text without exponents, and rounds them by way of that text.
 */
#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orvelune {

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) throw std::invalid_argument("format_fixed: negative decimal count");
    // The first call only measures; the second writes, with one more byte for the closing NUL.
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
    return text;
}

// Rounds the value as stored: 2.675 lies just below its decimal form, so two decimals give 2.67.
double round_to_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    return std::strtod(format_fixed(value, decimals).c_str(), nullptr);
}

std::string format_plain(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[400];  // the longest fixed form of a double is about 330 characters
    // Without a precision, to_chars writes the fewest digits that read back as the same double:
    // 0.1 gives "0.1".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace orvelune
