#pragma once

#include <string>

namespace orvelune {

// Fixed point with `decimals` digits, rounded from the exact binary value with
// ties to even: format_fixed(62.5, 0) == "62", format_fixed(431.95, 1) == "431.9".
// Every number shown in a text of the program goes through here.
std::string format_fixed(double value, int decimals);

// The value that format_fixed(value, decimals) shows, as a double; used for
// stored percentages and scores so they round exactly like their texts.
double round_to_decimals(double value, int decimals);

// Shortest text that reads back as the same double, never in exponent form
// ("250000", "2.691650390625", "nan"); for diagnostic output.
std::string format_plain(double value);

// Shortest text that reads back as the same double, in exponent form where
// that is shorter ("1e-07"), as JSON and CSV readers take it; "nan", "inf"
// and "-inf" otherwise.
std::string format_shortest(double value);

// The fewest decimals, up to max_decimals, that show `value` without losing
// more than its rounding error: 528 -> "528", (134.1 + 138.1) / 2 -> "136.1".
std::string format_fewest_decimals(double value, int max_decimals = 6);

// "3:05.12": minutes and seconds with two decimals.
std::string clock_text(double seconds);

}  // namespace orvelune
