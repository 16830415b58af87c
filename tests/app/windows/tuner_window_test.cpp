/*
 * Feeds a synthetic voice to the app and checks what the tuner window makes of it: the large
 * reading, and the readout under a pointer on the pitch track. hear_voice hands whole frames
 * straight to process_frame, so no capture loop has to run. The order counts: the window is opened
 * and read while nothing is held, then the voice is heard, and the reading is kept from before
 * Stop to compare with the one after it.
 */
#include "app/windows/tuner_window.h"

#include <gtest/gtest.h>

#include <QAction>

#include "core/tones/pitch.h"
#include "support/app_fixture.h"
#include "support/quiet_console.h"
#include "support/tones.h"
#include "support/voices.h"

namespace orvelune {
namespace {

using TunerView = testing::AppFixture;

void hear_voice(AudioVisualizerApp& app, const testing::Voice& voice, double seconds) {
    const std::vector<int16_t> samples = testing::voice_samples(voice, seconds);
    // Only whole frames are passed on. At 44100 samples a second, 5 s make 220500 samples, which
    // is 13 frames of 16384 with the last 7508 samples left out.
    for (size_t at = 0; at + 16384 <= samples.size(); at += 16384) {
        app.process_frame(std::vector<int16_t>(samples.begin() + long(at), samples.begin() + long(at + 16384)));
    }
}

// View > Tuner: the voice's held note in large type against its band, its
// pitch track under the pointer, kept as past after Stop.
TEST_F(TunerView, ShowsTheHeldNoteItsBandAndTrackAndKeepsThemAfterStop) {
    testing::QuietConsole quiet;
    show_settled(QSize(1366, 700));
    root->findChild<QAction*>("tuner_action")->trigger();
    ASSERT_NE(app->tuner, nullptr);
    EXPECT_TRUE(app->tuner->isVisible());
    EXPECT_EQ(app->tuner->reading_text(), "Nothing held now\nConcert pitch: too few steady partials to tell");

    hear_voice(*app, {528.0, 40.0, 5.8}, 5.0);
    const std::string reading = app->tuner->reading_text();
    // stod reads the number at the start of the text and stops at the space before "Hz". Five
    // cents at 528 Hz are about 1.5 Hz.
    EXPECT_NEAR(cents_between(std::stod(reading), 528.0), 0.0, 5.0) << reading;
    EXPECT_NE(reading.find(" Hz, held note\nC5 "), std::string::npos) << reading;
    EXPECT_NE(reading.find(" \xC2\xA2 from 528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd)\nvibrato \xC2\xB1"),
              std::string::npos)
        << reading;

    // The pointer over the track a second ago, at the voice's pitch.
    const QRect track = app->tuner->track_rect();
    ASSERT_TRUE(track.isValid());
    // Pitch falls from the top of the track down, so the search goes down the newest column to the
    // first row at or below 528 Hz. The substr(13) skips a prefix such as "0.1 s ago · ", which is
    // 13 bytes long because the dot takes two in UTF-8.
    int y = track.top();
    while (y < track.bottom() && std::stod(app->tuner->readout_at({track.right() - 2, y}).substr(13)) > 528.0) ++y;
    // A thirtieth of the width from the right edge has to read 1.0 s, so the track spans 30 s.
    const std::string under = app->tuner->readout_at({track.right() - track.width() / 30, y});
    EXPECT_EQ(under.rfind("1.0 s ago \xC2\xB7 52", 0), 0u) << under;
    EXPECT_NE(under.find(" \xC2\xB7 C5 "), std::string::npos) << under;
    EXPECT_NE(under.find("528 Hz \xE2\x80\x93 Solar Plexus Chakra (3rd)"), std::string::npos) << under;
    EXPECT_EQ(app->tuner->readout_at({track.left() - 5, y}), "");

    app->stop_visualization();
    EXPECT_NE(app->tuner->reading_text().find(", before Stop)"), std::string::npos) << app->tuner->reading_text();
    // The earlier reading has to stand unchanged at the start, so the mark for Stop may only be
    // added after it.
    EXPECT_EQ(app->tuner->reading_text().substr(0, reading.size()), reading);
}

}  // namespace
}  // namespace orvelune
