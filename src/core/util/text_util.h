#pragma once

#include <string>
#include <vector>

namespace orvelune {

// Case changes touch ASCII letters only; other bytes (the dashes of UTF-8 labels) pass unchanged.

// First character upper case, every other one lower case: "396 Hz – Root" -> "396 hz – root".
std::string capitalize_first(const std::string& text);

// Each run of letters starts upper case and goes on lower case: "heart" -> "Heart".
std::string title_case(const std::string& text);

std::string to_lower(const std::string& text);

// The parts with `separator` between neighbours.
std::string join(const std::vector<std::string>& parts, const std::string& separator);

// A JSON string literal with quotes: control characters escaped, and bytes
// that are not UTF-8 (a file name may hold any) replaced by U+FFFD.
std::string json_quoted(const std::string& text);

// A CSV field: as it is, or in double quotes (inner quotes doubled) when it
// holds a comma, a quote or a line break. A text that a spreadsheet would
// take for a formula (one that begins with =, +, -, @, a tab or a carriage
// return, but for a lone "-") gets a ' in front.
std::string csv_field(const std::string& text);

// A name as a terminal or a text report shows it: one line that nothing in
// it can act on, and that tells every name apart. Control characters (C0,
// DEL, and C1 in UTF-8) and bytes that are not UTF-8 are escaped as `ls -b`
// escapes them (\n, \e, \a, \x7f, \xc2\x9b), and a backslash is doubled.
std::string terminal_text(const std::string& text);

// Whether the text is UTF-8 throughout.
bool is_utf8(const std::string& text);

}  // namespace orvelune
