/*
 * Reads the live readouts inside the process, through Qt's accessibility tree for the main window
 * instead of over the session's bus. The tests hand frames of samples straight to process_frame()
 * and then compare the descriptions that read_aloud() finds by name. No listening is started, so
 * the frames handed in, and not the time that passes, decide what a readout has heard.
 */
#include "app/windows/live_readouts.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include "app/widgets/text_box.h"
#include "support/app_fixture.h"
#include "support/quiet_console.h"
#include "support/tones.h"
#include "support/voices.h"

namespace orvelune {
namespace {

// The readout a screen reader finds by `name` under the main window, as
// "{name}: {description}".
std::string read_aloud(QAccessibleInterface* node, const QString& name) {
    // The search goes depth first and ends at the first match. An empty result means that nothing
    // was found; it cannot be a match, since that holds at least the name and a colon. A null node
    // counts as nothing found.
    if (!node) return {};
    if (node->text(QAccessible::Name) == name) {
        return (name + ": " + node->text(QAccessible::Description)).toStdString();
    }
    for (int index = 0; index < node->childCount(); ++index) {
        const std::string found = read_aloud(node->child(index), name);
        if (!found.empty()) return found;
    }
    return {};
}

class LiveReadoutsInWindow : public testing::AppFixture {
protected:
    std::string heard(const char* name) const {
        return read_aloud(QAccessible::queryAccessibleInterface(root.get()), name);
    }
};

TEST_F(LiveReadoutsInWindow, ScreenReadersHearTheToneNowAndNoneOnceItStops) {
    testing::QuietConsole quiet;
    show_settled(QSize(956, 614));
    EXPECT_EQ(heard("Steady tones now"), "Steady tones now: none");
    EXPECT_EQ(heard("Concert pitch now"), "Concert pitch now: too few steady partials to tell");

    const std::string alerts_before = app->alert_text->toPlainText().toStdString();
    for (int frame = 0; frame < 8; ++frame) app->process_frame(testing::tone_frame({{528, 8000}}));
    const std::string tone = heard("Steady tones now");
    // rfind() cuts at the last separator, so only the final field is left out, and the frequency,
    // label and offset are compared in full.
    EXPECT_EQ(tone.substr(0, tone.rfind(" \xC2\xB7 ")),
              "Steady tones now: 528.00 Hz \xC2\xB7 528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd) \xC2\xB7 at "
              "frequency (+0.0 \xC2\xA2)");
    EXPECT_NE(app->alert_text->toPlainText().toStdString(), alerts_before) << "the alerts go on as before";
    const QWidget* line = root->findChild<QWidget*>("steady_tones_now");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());

    // Silence is handed in as frames of zeros, because without further frames the readout would
    // have nothing new to go by.
    for (int frame = 0; frame < 8; ++frame) app->process_frame(std::vector<int16_t>(16384, 0));
    EXPECT_EQ(heard("Steady tones now"), "Steady tones now: none");
}

// A voice toning 528 Hz with vibrato is the note held now; after Stop every
// readout keeps what it last heard, marked as past.
TEST_F(LiveReadoutsInWindow, TheHeldNoteIsHeardAndStaysMarkedAsPastAfterStop) {
    testing::QuietConsole quiet;
    show_settled(QSize(1366, 700));
    EXPECT_EQ(heard("Held note now"), "Held note now: none");
    const std::vector<int16_t> voice = testing::voice_samples({528.0, 40.0, 5.8}, 4.0);
    // Cuts the voice into whole frames and leaves out an incomplete rest: 40000 samples would give
    // frames at 0 and 16384, with 7232 samples unused. The condition keeps the end iterator within
    // the vector.
    for (size_t at = 0; at + 16384 <= voice.size(); at += 16384) {
        app->process_frame(std::vector<int16_t>(voice.begin() + long(at), voice.begin() + long(at + 16384)));
    }
    const std::string held = heard("Held note now");
    // A match at position 0 makes this a prefix test. The later digits are left open because of
    // the vibrato.
    EXPECT_EQ(held.rfind("Held note now: 52", 0), 0u) << held;
    EXPECT_NE(held.find(" Hz \xC2\xB7 528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd) \xC2\xB7 at frequency ("),
              std::string::npos)
        << held;
    EXPECT_NE(held.find("vibrato \xC2\xB1"), std::string::npos) << held;

    // Stop alone does the marking, even though these frames came in by hand and no Start went
    // before.
    app->stop_visualization();
    const std::string after = heard("Held note now");
    // Stop only appends to the reading: up to " (at " it must be, to the letter, what was heard
    // before.
    EXPECT_EQ(after.substr(0, after.find(" (at ")), held) << after;
    // The expected ending, ", before Stop)", is 14 characters long.
    EXPECT_EQ(after.substr(after.size() - 14), ", before Stop)") << after;
    const std::string pitch = heard("Concert pitch now");
    EXPECT_EQ(pitch.substr(pitch.size() - 14), ", before Stop)") << pitch;
}

}  // namespace
}  // namespace orvelune
