/*
 * Changes the case of ASCII letters and joins strings; all other bytes pass through unchanged, so
 * UTF-8 sequences stay whole and the locale plays no part.
 */
#include "text_util.h"

namespace orvelune {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string capitalize_first(const std::string& text) {
    std::string result = to_lower(text);
    // The whole text is lowered first, so "hELLO" gives "Hello".
    if (!result.empty()) result[0] = upper(result[0]);
    return result;
}

std::string title_case(const std::string& text) {
    std::string result = text;
    bool after_letter = false;
    for (char& c : result) {
        c = after_letter ? lower(c) : upper(c);
        // Whatever is not an ASCII letter starts a new word, digits and apostrophes included:
        // "5th" becomes "5Th" and "it's" becomes "It'S".
        after_letter = is_ascii_letter(c);
    }
    return result;
}

std::string to_lower(const std::string& text) {
    std::string result = text;
    for (char& c : result) c = lower(c);
    return result;
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace orvelune
