/*
 * Exercises AudioStream on its own, first where it finds no device and then against a virtual room
 * playing known tones. Errors are compared by their exact text, while captured frames go through
 * compute_fft so that the strongest bin can be held against the tone played. The tests follow the
 * stream's order of calls: reading works only between open_stream and close, and terminate comes
 * last.
 */
#include "app/live/audio_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/detection/config.h"
#include "core/detection/fft_processor.h"
#include "support/virtual_room.h"

namespace orvelune {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Turns the outcome into text: a runtime_error gives its message, and a normal return gives a
// marker that matches none of the expected messages. Other exception types pass through and fail
// the test.
std::string what_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(AudioStreamWithoutSoundServer, HasNoDeviceAndFailsEveryOpenAndRead) {
    ::testing::internal::CaptureStdout();
    AudioStream audio;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[AudioStream] No input device found.\n");
    EXPECT_FALSE(audio.device_index());
    EXPECT_EQ(what_of([&] { audio.open_stream(); }), "No valid input device found.");
    EXPECT_FALSE(audio.is_open());
    EXPECT_EQ(what_of([&] { audio.read_data(); }), "Audio stream not open.");
    audio.close();
    // Closing twice, here with no stream ever opened, must be harmless.
    audio.close();
    audio.terminate();
}

class AudioStreamInRoom : public ::testing::Test {
protected:
    testing::VirtualRoom room;
};

double strongest_frequency(const std::vector<int16_t>& frame) {
    const Spectrum spectrum = compute_fft(frame);
    const auto peak = std::max_element(spectrum.magnitude.begin(), spectrum.magnitude.end());
    return spectrum.freqs[static_cast<size_t>(peak - spectrum.magnitude.begin())];
}

TEST_F(AudioStreamInRoom, ReadsWholeFramesOfWhatTheRoomPlays) {
    ::testing::internal::CaptureStdout();
    AudioStream audio;
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), StartsWith("[AudioStream] Using device: "));
    ASSERT_TRUE(audio.device_index());
    EXPECT_EQ(what_of([&] { audio.read_data(); }), "Audio stream not open.");

    audio.open_stream();
    // Quiet enough that the strongest bin stays below the magnitude clip.
    room.play_tone(741, 25, 6);
    audio.read_data();  // may still hold the silence from before the tone
    const std::vector<int16_t> frame = audio.read_data();
    ASSERT_EQ(frame.size(), static_cast<size_t>(FRAME_SIZE));
    // The peak names a frequency bin rather than the tone itself, hence the tolerance.
    EXPECT_NEAR(strongest_frequency(frame), 741, 2.7);
    const auto loudest = std::max_element(frame.begin(), frame.end());
    // The tone's amplitude of 25 must arrive unscaled, give or take one sample step.
    EXPECT_NEAR(*loudest, 25, 1);

    audio.close();
    EXPECT_EQ(what_of([&] { audio.read_data(); }), "Audio stream not open.");
    audio.close();
    audio.terminate();
}

TEST_F(AudioStreamInRoom, OpeningAgainReplacesTheHeldStream) {
    ::testing::internal::CaptureStdout();
    AudioStream audio;
    ::testing::internal::GetCapturedStdout();
    audio.open_stream();
    // Opened again without a close in between; the reads below must then deliver the tone from the
    // new stream.
    audio.open_stream();
    EXPECT_TRUE(audio.is_open());
    room.play_tone(528, 25, 4);
    // Dropped because this frame may begin before the tone does.
    audio.read_data();
    EXPECT_NEAR(strongest_frequency(audio.read_data()), 528, 2.7);
    audio.close();
    EXPECT_FALSE(audio.is_open());
    audio.terminate();
}

}  // namespace
}  // namespace orvelune
