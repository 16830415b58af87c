/*
 * Drives the progress line with made-up times and compares the exact bytes sent to a string
 * stream. Because each call is told the time, the one-second delay, the redraw limit and the
 * estimate are tested without waiting.
 */
#include "core/analyze/progress_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace orvelune {
namespace {

using Clock = ProgressLine::Clock;
using std::chrono::milliseconds;

TEST(ProgressLine, ShownAfterASecondRewrittenInPlaceAndTakenAwayForLines) {
    std::ostringstream terminal;
    const Clock::time_point start{};
    {
        ProgressLine line(terminal, 4, true, start);
        line.update(0, "a.mp3", 0.5, start + milliseconds(500));
        EXPECT_EQ(terminal.str(), "") << "work shorter than a second shows nothing";
        // One file of four done in 1 second is 25 %, which leaves three more seconds. This call
        // draws the line; the update after it comes at the same instant and is held back, so a.mp3
        // still shows.
        line.finished(0, start + milliseconds(1000));
        line.update(1, "b.mp3", 0.5, start + milliseconds(1000));
        EXPECT_EQ(terminal.str(), "\r\x1b[K[1/4] 25 % \xC2\xB7 0:03 left \xC2\xB7 a.mp3");
        line.update(1, "b.mp3", 1.0, start + milliseconds(1050));
        EXPECT_EQ(terminal.str().find("b.mp3"), std::string::npos) << "redrawn at most ten times a second";
        // The file in hand counts by its share: (1 + 1.0) / 4 is 50 %. 1.2 seconds have gone, so
        // about as much is left.
        line.update(1, "b.mp3", 1.0, start + milliseconds(1200));
        EXPECT_NE(terminal.str().rfind("\r\x1b[K[1/4] 50 % \xC2\xB7 0:01 left \xC2\xB7 b.mp3"), std::string::npos);
        terminal.str("");
        line.write_line("orvelune: c.mp3: broken");
        // The progress text is erased first, or the message would be written over its remains.
        EXPECT_EQ(terminal.str(), "\r\x1b[Korvelune: c.mp3: broken\n");
        terminal.str("");
    }
    EXPECT_EQ(terminal.str(), "") << "nothing showing, nothing to take away";

    std::ostringstream quiet;
    // Switched off, it draws nothing even after 5 seconds, and lines pass through without control
    // codes.
    ProgressLine hidden(quiet, 2, false, start);
    hidden.update(0, "a.mp3", 0.5, start + milliseconds(5000));
    hidden.write_line("orvelune: a.mp3: broken");
    EXPECT_EQ(quiet.str(), "orvelune: a.mp3: broken\n");
}

TEST(ProgressLine, LongNamesKeepTheirEnd) {
    const std::string name(60, 'x');
    const std::string text = ProgressLine::text(0, 1, 0.0, std::nan(""), name + "end.flac");
    EXPECT_EQ(text.substr(text.size() - 8), "end.flac");
    EXPECT_EQ(text.find("left"), std::string::npos) << "no estimate before any progress";
    // The name alone has 68 characters, so staying below 70 with the counter in front means its
    // beginning was cut.
    EXPECT_LT(text.size(), 70u);
}

}  // namespace
}  // namespace orvelune
