/*
 * Changes letter case, joins texts and escapes them for JSON, CSV and terminals. Case changes
 * touch ASCII letters only, whatever the locale, so the bytes of other UTF-8 characters pass
 * unchanged. The JSON and terminal escapes and is_utf8() walk the text by utf8_length(), which
 * tells whole characters from stray bytes.
 */
#include "core/util/text_util.h"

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
    if (!result.empty()) result[0] = upper(result[0]);
    return result;
}

std::string title_case(const std::string& text) {
    std::string result = text;
    bool after_letter = false;
    for (char& c : result) {
        c = after_letter ? lower(c) : upper(c);
        // Any byte but an ASCII letter starts a new word, digits included: "solar (3RD)" becomes
        // "Solar (3Rd)".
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

namespace {

// Length of the UTF-8 sequence at `at`, or 0 when the bytes there are not one.
size_t utf8_length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 are left out: they could only begin overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A lower second byte would be an overlong form of a character below U+0800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // The same for characters below U+10000; the upper limit after 0xF4 ends the range at
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and the loop below must not read past
    // it.
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        // Only the second byte has the narrowed range; later ones may be anything from 0x80 to
        // 0xBF.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

}  // namespace

std::string json_quoted(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_length(text, at);
        if (length == 0) {
            quoted += "\\ufffd";
            // One byte is skipped per replacement, so a valid character right after is kept: E2 82
            // 41 gives two replacements and "A".
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += char(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            quoted += "\\u00";
            quoted += hex[c >> 4];
            quoted += hex[c & 15];
        } else {
            quoted.append(text, at, length);
        }
        at += length;
    }
    return quoted + "\"";
}

std::string csv_field(const std::string& text) {
    // Spreadsheets may run a cell with such a first character as a formula; the apostrophe makes
    // it text, so "=1+2" becomes "'=1+2". A lone "-" stays as it is.
    const bool formula = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos && text != "-";
    const std::string cell = formula ? "'" + text : text;
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (const char c : cell) {
        // Inside quotes a quote is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string terminal_text(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    const auto escaped = [](unsigned char c) {
        switch (c) {
            case '\a':
                return std::string("\\a");
            case '\b':
                return std::string("\\b");
            case '\t':
                return std::string("\\t");
            case '\n':
                return std::string("\\n");
            case '\v':
                return std::string("\\v");
            case '\f':
                return std::string("\\f");
            case '\r':
                return std::string("\\r");
            case 0x1B:
                return std::string("\\e");
            default:
                return std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
    };
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        const size_t length = utf8_length(text, at);
        // Doubled so that a backslash from the text can't be mistaken for the start of an escape.
        if (c == '\\') {
            shown += "\\\\";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            // An invalid byte is shown alone, and the search for a character resumes at the next
            // one.
            shown += escaped(c);
            at += 1;
            continue;
        } else if (c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            shown += escaped(c) + escaped(static_cast<unsigned char>(text[at + 1]));  // C1 control
        } else {
            shown.append(text, at, length);
        }
        at += length;
    }
    return shown;
}

bool is_utf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8_length(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

}  // namespace orvelune
