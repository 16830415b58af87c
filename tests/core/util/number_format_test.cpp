/*
 * Tests turning numbers into text and rounding them the same way. Rounding works on the exact
 * binary value, with true ties going to the even digit, and must not depend on the C locale. The
 * cases therefore mix exact ties, decimals that are stored slightly off, and values that carry
 * into the next unit.
 */
#include "core/util/number_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace orvelune {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* expected;
};

TEST(FormatFixed, RoundsFromTheExactDoubleWithTiesToEven) {
    // 62.5 and 0.125 are exact in binary, so they are real ties and go to 62 and 0.12, while 0.375
    // goes up to the even 0.38. 2.675 is stored just below the tie and becomes 2.67.
    const FixedCase cases[] = {
        {62.5, 0, "62"},
        {63.5, 0, "64"},
        {2.5, 0, "2"},
        {431.95, 1, "431.9"},  // stored just below the tie
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {2.675, 2, "2.67"},
        {85.71428571428571, 0, "86"},
        {54.54545454545455, 0, "55"},
        {1638400, 1, "1638400.0"},
        {312845.6, 0, "312846"},
        {-1.25, 1, "-1.2"},
        {0, 1, "0.0"},
        {15, 2, "15.00"},
        {1234567.891, 0, "1234568"},
    };
    for (const FixedCase& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

TEST(RoundToDecimals, MatchesTheShownText) {
    const FixedCase cases[] = {
        {100.0 / 3, 2, "33.33"}, {50.0 / 3, 2, "16.67"}, {0.125, 2, "0.12"}, {0.745, 2, "0.74"}, {0.755, 2, "0.76"},
    };
    for (const FixedCase& c : cases) {
        // The rounded value must be the very double that parsing the text gives, hence the exact
        // comparison.
        EXPECT_EQ(round_to_decimals(c.value, c.decimals), std::stod(c.expected)) << c.value;
    }
    EXPECT_TRUE(std::isnan(round_to_decimals(std::nan(""), 2)));
}

TEST(FormatPlain, ShortestDigitsWithoutExponent) {
    const std::pair<double, const char*> cases[] = {
        {250000, "250000"},
        {1e6, "1000000"},
        {2.691650390625, "2.691650390625"},
        {0.1, "0.1"},
        {0, "0"},
        {-3.5, "-3.5"},
        {std::nan(""), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_plain(value), expected);
}

// The GUI toolkit switches the C locale to the user's; numbers must not follow
// it into a decimal comma.
TEST(NumberFormat, IgnoresADecimalCommaLocale) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvelune-locale";
    std::filesystem::create_directories(dir);
    const std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build a de_DE locale here";
    // glibc looks for locales in LOCPATH, so the one just built is found without installing it.
    setenv("LOCPATH", dir.c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char check[16];
    // A probe through the C library: if it printed a point, the test would prove nothing about
    // commas.
    std::snprintf(check, sizeof check, "%.1f", 3.5);

    // Results are gathered first and checked only after locale, environment and directory are
    // restored, so a failed check below does not leak the comma into later tests.
    const std::string fixed = format_fixed(431.95, 1);
    const double rounded = round_to_decimals(100.0 / 3, 2);
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    std::filesystem::remove_all(dir);

    ASSERT_STREQ(check, "3,5");  // the locale really was in force
    EXPECT_EQ(fixed, "431.9");
    EXPECT_EQ(rounded, 33.33);
}

TEST(FormatFewestDecimals, ShowsCentresWithoutTrailingZeros) {
    EXPECT_EQ(format_fewest_decimals(528.0), "528");
    EXPECT_EQ(format_fewest_decimals((134.1 + 138.1) / 2), "136.1");
    EXPECT_EQ(format_fewest_decimals((0.1 + 3.9) / 2), "2");
    EXPECT_EQ(format_fewest_decimals(0.25), "0.25");
    // Without a second argument the limit is six decimals; a given limit replaces it.
    EXPECT_EQ(format_fewest_decimals(1.0 / 3), "0.333333");
    EXPECT_EQ(format_fewest_decimals(1.0 / 3, 2), "0.33");
}

TEST(ClockText, RoundsBeforeSplittingIntoMinutesAndSeconds) {
    // 59.999 rounds to 60.00 first and then splits into 1:00.00; splitting first would show
    // 0:60.00. Minutes do not roll over into hours, and a minus sign goes before the minutes.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0:00.00"},     {440999.0 / 44100, "0:10.00"},  // 9.99977 s
        {9.994, "0:09.99"},   {59.999, "1:00.00"},
        {59.994, "0:59.99"},  {185.125, "3:05.12"},  // a tie, to even
        {3600.0, "60:00.00"}, {-5.5, "-0:05.50"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(clock_text(seconds), text) << seconds;
}

}  // namespace
}  // namespace orvelune
