#pragma once

#include <string>
#include <vector>

#include "core/signal/bins.h"

namespace orvelune {

inline constexpr int SAMPLE_RATE = 44100;
inline constexpr int FRAME_SIZE = 16384;
// A frame's spectrum has bins this far apart; a frame lasts this long.
inline constexpr double BIN_WIDTH_HZ = hz_per_bin(SAMPLE_RATE, FRAME_SIZE);
inline constexpr double FRAME_SECONDS = double(FRAME_SIZE) / SAMPLE_RATE;

// A named setting that nothing reads: the live loop starts at
// STARTING_FILTER_STRENGTH.
inline constexpr int FILTER_STRENGTH_DEFAULT = 5;
// The strength the live loop starts at, and recordings are analyzed at
// unless asked otherwise.
inline constexpr int STARTING_FILTER_STRENGTH = 10;
// A frame's detection threshold is this times the filter strength.
inline constexpr double THRESHOLD_PER_STRENGTH = 25000.0;
// The silence calibration averages this many frames of room noise into the
// baseline, live and from a recording of silence.
inline constexpr int CALIBRATION_FRAMES = 30;

// Every band's matching window lies below this: the steady-tone search and
// the pictures of the bands stop here.
inline constexpr double BANDS_TOP_HZ = 1250.0;

struct FrequencyBand {
    double start;  // Hz
    double end;    // Hz
    std::string label;
    std::string color;  // X11/CSS colour name
};

// Web addresses and the developer contact the windows show. A packager sets
// them here; nothing else in the program names them.
inline constexpr const char* CHATGPT_URL = "https://chatgpt.com/";
inline constexpr const char* DONATION_URL = "https://orvelune.org/support";
inline constexpr const char* DEVELOPER_NAME = "The Orvelune developers";
inline constexpr const char* DEVELOPER_EMAIL = "hello@orvelune.org";
inline constexpr const char* OPENAI_TERMS_URL = "https://openai.com/policies/terms-of-use";

// Row order matters: matching takes the first row that fits, and the hit
// counters are laid out in this order.
extern const std::vector<FrequencyBand> CHAKRA_FREQUENCY_BANDS;

}  // namespace orvelune
