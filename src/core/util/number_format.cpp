#include "core/util/number_format.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace orvelune {

// std::to_chars and std::from_chars never consult the C locale, which the GUI
// toolkit sets from the user's environment (a decimal comma in many).

namespace {

// The longest fixed-point double: a sign, 309 integer digits, the point.
constexpr size_t kLongestWholePart = std::numeric_limits<double>::max_exponent10 + 3;

}  // namespace

std::string format_fixed(double value, int decimals) {
    if (decimals < 0) throw std::invalid_argument("format_fixed: negative decimal count");
    std::string text(kLongestWholePart + static_cast<size_t>(decimals), '\0');
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    text.resize(static_cast<size_t>(result.ptr - text.data()));
    return text;
}

double round_to_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const std::string text = format_fixed(value, decimals);
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

std::string format_plain(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[400];  // "0." and 323 zeros before the digits of the smallest doubles fit
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

std::string format_shortest(double value) {
    if (!std::isfinite(value)) return format_plain(value);
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string clock_text(double seconds) {
    if (seconds < 0) return "-" + clock_text(-seconds);
    // Rounded first, then split: 9.999 s is "0:10.00", 59.999 s "1:00.00".
    const std::string rounded = format_fixed(seconds, 2);
    const size_t point = rounded.find('.');
    unsigned long long whole = 0;
    const auto parsed = std::from_chars(rounded.data(), rounded.data() + point, whole);
    if (point == std::string::npos || parsed.ec != std::errc() || parsed.ptr != rounded.data() + point) {
        return rounded;  // not finite, or beyond any clock
    }
    const std::string second_text = std::to_string(whole % 60) + rounded.substr(point);
    return std::to_string(whole / 60) + ":" + (whole % 60 < 10 ? "0" : "") + second_text;
}

std::string format_fewest_decimals(double value, int max_decimals) {
    const double tolerance = 1e-9 * std::max(1.0, std::abs(value));
    for (int decimals = 0; decimals < max_decimals; ++decimals) {
        if (std::abs(round_to_decimals(value, decimals) - value) <= tolerance) return format_fixed(value, decimals);
    }
    return format_fixed(value, max_decimals);
}

}  // namespace orvelune
