/*
 * Covers the way from a detected frequency to a logged alert: finding its band in a table,
 * formatting the line, and appending that line to the log. The first two are checked on values
 * alone. The log is written to a relative path, so its tests run in a temporary working directory,
 * and they also force the open and the write to fail.
 */
#include "core/detection/alert_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "test_text.h"

namespace orvelune {
namespace {

TEST(MatchFrequencyToBand, FirstRowWhoseWindowHoldsTheFrequency) {
    struct Case {
        double freq;
        const char* label;  // nullptr: no band
        const char* color;
    };
    const Case cases[] = {
        {440.0, "432 Hz " EN_DASH " Heart Chakra (4th)", "green"},
        {425.0, "417 Hz " EN_DASH " Sacral Chakra (2nd)", "orange"},  // also in the heart window; earlier row wins
        {980.0, "963 Hz " EN_DASH " Crown Chakra (7th)", "violet"},
        {528.0, "528 Hz " EN_DASH " Solar Plexus Chakra (3rd)", "yellow"},
        {6.0, "Theta", "lightgreen"},
        {80.75, "Agitation Band", "tomato"},
        {18.84, "Fear/Infrasound", "darkred"},
        {666.0, nullptr, nullptr},  // its row has zero width
        {300.0, nullptr, nullptr},
        {std::nan(""), nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const FrequencyBand* band = match_frequency_to_band(c.freq);
        if (!c.label) {
            // The streamed message is evaluated only when the check fails, that is when band is
            // not null, so reading its label here is sound.
            EXPECT_EQ(band, nullptr) << c.freq << " matched " << band->label;
            continue;
        }
        ASSERT_NE(band, nullptr) << c.freq;
        EXPECT_EQ(band->label, c.label);
        EXPECT_EQ(band->color, c.color);
    }
}

TEST(MatchFrequencyToBand, SkipsRowsThatDoNotRiseWhereverTheyStand) {
    // The first two rows stand around or on 6 Hz but their upper edge is not above the lower, so
    // the search must go on to the third.
    const std::vector<FrequencyBand> bands = {
        {8, 4, "reversed", "red"}, {6, 6, "flat", "red"}, {4, 8, "rising", "blue"}};
    const FrequencyBand* band = match_frequency_to_band(6.0, bands);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->label, "rising");
    EXPECT_EQ(match_frequency_to_band(6.0, {{6, 6, "flat", "red"}}), nullptr);
}

TEST(MatchFrequencyToBand, DebugNamesTheClosestRowOnAMissOnly) {
    std::ostringstream out;
    EXPECT_EQ(match_frequency_to_band(300.0, CHAKRA_FREQUENCY_BANDS, 0.02, true, out), nullptr);
    // 300 is 15 Hz from the centre at 285, the nearest in the table, though too far to match.
    EXPECT_EQ(out.str(), "[DEBUG] Closest band: 285 Hz " EN_DASH
                         " Tissue Healing / Restoration (center 285.0 Hz), diff: 15.00 Hz\n");

    std::ostringstream tie;
    // The centres are 100 and 300, both 100 Hz away from 200. On a tie the earlier row is named.
    match_frequency_to_band(200.0, {{90, 110, "first", "red"}, {290, 310, "second", "red"}}, 0.02, true, tie);
    EXPECT_EQ(tie.str(), "[DEBUG] Closest band: first (center 100.0 Hz), diff: 100.00 Hz\n");

    std::ostringstream quiet;
    match_frequency_to_band(528.0, CHAKRA_FREQUENCY_BANDS, 0.02, true, quiet);         // a hit
    match_frequency_to_band(std::nan(""), CHAKRA_FREQUENCY_BANDS, 0.02, true, quiet);  // no closest row
    match_frequency_to_band(300.0, CHAKRA_FREQUENCY_BANDS, 0.02, false, quiet);        // debug off
    EXPECT_EQ(quiet.str(), "");
}

TEST(AlertFileLine, ExactBytes) {
    struct Case {
        double freq, mag;
        std::optional<std::string> label;
        const char* expected;
    };
    // The nearest double to 431.95 lies just below it, so one decimal gives 431.9 and not 432.0.
    // No label and an empty label both print as Unknown.
    const Case cases[] = {
        {433.4, 312845.6, "432 Hz " EN_DASH " Heart Chakra (4th)",
         "[2025-03-14 09:26:53] ALERT: 432 Hz " EN_DASH " Heart Chakra (4th) " EM_DASH
         " 433.4 Hz, Magnitude: 312845.6"},
        {431.95, 2.5, std::nullopt, "[2025-03-14 09:26:53] ALERT: Unknown " EM_DASH " 431.9 Hz, Magnitude: 2.5"},
        {6.0, 250000, std::string(), "[2025-03-14 09:26:53] ALERT: Unknown " EM_DASH " 6.0 Hz, Magnitude: 250000.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_alert_file_line("2025-03-14 09:26:53", c.freq, c.mag, c.label), c.expected);
    }
}

// Runs each test in a fresh empty working directory.
class AlertLogFile : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/orvelune-alerts-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // Goes back before deleting, so the process is not left standing in a directory that no
        // longer exists.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static std::string contents() {
        std::ifstream file(ALERT_LOG_FILE, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::filesystem::path previous_, dir_;
};

TEST_F(AlertLogFile, CreatesTheFileAndAppendsStampedLinesAfterEarlierOnes) {
    log_alert_to_file(433.4, 312845.6, "432 Hz " EN_DASH " Heart Chakra (4th)");
    log_alert_to_file(528.0, 250000, std::nullopt);

    // The time is the real clock's, so only its shape can be checked.
    const std::string stamp = R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] ALERT: )";
    const std::regex two_lines(
        stamp + "432 Hz " EN_DASH " Heart Chakra \\(4th\\) " EM_DASH " 433\\.4 Hz, Magnitude: 312845\\.6\n" + stamp +
        "Unknown " EM_DASH " 528\\.0 Hz, Magnitude: 250000\\.0\n");
    const std::string first_run = contents();
    EXPECT_TRUE(std::regex_match(first_run, two_lines)) << first_run;

    log_alert_to_file(6.0, 300000, "Theta");  // as a later run would
    const std::string second_run = contents();
    // The earlier bytes must come back unchanged at the front, which shows that the file was
    // appended to and not rewritten.
    EXPECT_EQ(second_run.substr(0, first_run.size()), first_run);
    EXPECT_TRUE(std::regex_match(second_run.substr(first_run.size()),
                                 std::regex(stamp + "Theta " EM_DASH " 6\\.0 Hz, Magnitude: 300000\\.0\n")));
}

TEST_F(AlertLogFile, AFileThatCannotBeOpenedIsAnErrorNamingIt) {
    // A directory under the log's name cannot be opened for writing, not even by root, so the
    // failure does not depend on who runs the test.
    std::filesystem::create_directory(ALERT_LOG_FILE);
    try {
        log_alert_to_file(432.0, 300000, "Theta");
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(ALERT_LOG_FILE));
    }
}

TEST_F(AlertLogFile, AWriteCutShortLeavesNoHalfLine) {
    { std::ofstream(ALERT_LOG_FILE) << "earlier line\n"; }
    const std::string before = contents();

    // Let the file grow by ten bytes only: the write stops partway.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error code instead, so it has to be set before the limit.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The earlier line has 13 bytes, so the file may reach 23, far less than the new line needs.
    limited.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &limited);
    // The outcome is only noted here and checked later, so the limit and the handler are restored
    // before any assertion. Left in place, the limit would hit every other file this process
    // writes.
    bool threw = false;
    try {
        log_alert_to_file(432.0, 300000, "432 Hz " EN_DASH " Heart Chakra (4th)");
    } catch (const std::system_error&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_TRUE(threw);
    // The bytes that did fit must be taken back, leaving the log exactly as it was.
    EXPECT_EQ(contents(), before);
}

}  // namespace
}  // namespace orvelune
