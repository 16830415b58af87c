// Faults a desktop produces while the live loop runs, on the real PortAudio
// and a private sound server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <regex>
#include <sstream>

#include "app/widgets/text_box.h"
#include "core/detection/alert_system.h"
#include "support/app_fixture.h"
#include "support/event_wait.h"
#include "support/text_checks.h"
#include "support/virtual_room.h"
#include "test_text.h"

namespace orvelune {
namespace {

using ::testing::ElementsAre;
using testing::wait_until;

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Standard output and standard error as the test goes, without stopping them.
class StreamCapture {
public:
    explicit StreamCapture(std::ostream& stream) : stream_(stream), old_(stream.rdbuf(text_.rdbuf())) {}
    ~StreamCapture() { stream_.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostream& stream_;
    std::ostringstream text_;
    std::streambuf* old_;
};

class LiveFaults : public testing::AppFixture {
protected:
    QPushButton* button(const char* key) { return registry_widget<QPushButton>(app->widgets, key); }
    testing::VirtualRoom room;
};

constexpr const char* FRAME_MARK = "Raw freqs sample:";  // one per analysed frame

TEST_F(LiveFaults, UnwritableAlertLogStopsEachChainOnceAndStartResumesWhenWritable) {
    std::filesystem::create_directory(ALERT_LOG_FILE);  // opening it for appending fails
    room.play_tone(528, 150, 12);
    StreamCapture out(std::cout);
    StreamCapture err(std::cerr);
    button("start_btn")->click();
    EXPECT_TRUE(wait_until([&] { return count_of(err.text(), "Error in event handler: ") == 1; }, 4000));
    QTest::qWait(1200);  // the chain has ended: no further frame, no further error
    const size_t frames = count_of(out.text(), FRAME_MARK);
    EXPECT_EQ(count_of(err.text(), "Error in event handler: "), 1u) << err.text();
    EXPECT_THAT(err.text(), ::testing::HasSubstr(ALERT_LOG_FILE));
    EXPECT_EQ(count_of(out.text(), FRAME_MARK), frames);
    EXPECT_TRUE(app->is_running);
    EXPECT_EQ(testing::lines_of(app->alert_text).size(), 3u);  // heading, empty line, end: no alert line

    std::filesystem::remove(ALERT_LOG_FILE);
    button("start_btn")->click();
    EXPECT_TRUE(wait_until([&] { return scratch.lines_of(ALERT_LOG_FILE).size() >= 3; }, 4000));
    button("stop_btn")->click();
    EXPECT_EQ(count_of(err.text(), "Error in event handler: "), 1u);
    const std::regex whole_line(
        R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] ALERT: .+ \xE2\x80\x94 \d+\.\d Hz, Magnitude: \d+\.\d)");
    for (const std::string& line : scratch.lines_of(ALERT_LOG_FILE))
        EXPECT_TRUE(std::regex_match(line, whole_line)) << line;
}

// Chains started by repeated Starts share the one stream and its frames; one
// Stop ends them all.
TEST_F(LiveFaults, RepeatedStartsShareTheFramesAndOneStopEndsAllChains) {
    StreamCapture out(std::cout);
    button("start_btn")->click();
    button("start_button")->click();
    QTest::qWait(300);
    // Stop, then Start, before the pending frame step has run.
    app->stop_visualization();
    app->start_visualization();
    const size_t before = count_of(out.text(), FRAME_MARK);
    QTest::qWait(3000);
    const size_t frames = count_of(out.text(), FRAME_MARK) - before;
    // 3 s of sound hold about 8 frames; chains take turns instead of
    // multiplying them.
    EXPECT_GE(frames, 5u);
    EXPECT_LE(frames, 10u);

    button("stop_btn")->click();
    const size_t at_stop = count_of(out.text(), FRAME_MARK);
    QTest::qWait(1200);
    EXPECT_EQ(count_of(out.text(), FRAME_MARK), at_stop);
    EXPECT_FALSE(app->audio.is_open());
    EXPECT_THAT(testing::unstamped_lines(app->log_text),
                ElementsAre("\xE2\x96\xB6\xEF\xB8\x8F Visualization started",
                            "\xE2\x96\xB6\xEF\xB8\x8F Visualization started", "\xE2\x8F\xB9 Visualization stopped",
                            "\xE2\x96\xB6\xEF\xB8\x8F Visualization started", "\xE2\x8F\xB9 Visualization stopped"));
}

TEST_F(LiveFaults, ClosingTheMainWindowWhileTonesPlayEndsTheProgramAtOnce) {
    FILE* program = popen("QT_QPA_PLATFORM=offscreen " CLOSE_WHILE_PLAYING " 2>/dev/null", "r");
    ASSERT_NE(program, nullptr);
    std::string output;
    QElapsedTimer since_close;
    char line[4096];
    while (fgets(line, sizeof line, program)) {
        output += line;
        if (std::string(line) == "closing\n") since_close.start();
    }
    const qint64 exit_ms = since_close.isValid() ? since_close.elapsed() : -1;
    const int status = pclose(program);
    EXPECT_EQ(status, 0) << output;
    ASSERT_GE(exit_ms, 0) << output;
    EXPECT_LT(exit_ms, 1000);
    EXPECT_LT(output.find("Playing 172 Hz"), output.find("closing"));  // a tone was playing
    EXPECT_EQ(output.find("Test tones stopped"), std::string::npos);
}

}  // namespace
}  // namespace orvelune
