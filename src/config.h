#pragma once

#include <string>
#include <vector>

namespace orvelune {

inline constexpr int SAMPLE_RATE = 44100;
inline constexpr int FRAME_SIZE = 16384;
inline constexpr int FILTER_STRENGTH_DEFAULT = 5;

struct FrequencyBand {
    double start;  // Hz
    double end;    // Hz
    std::string label;
    std::string color;  // X11/CSS colour name
};

// Row order matters: matching takes the first row that fits, and the hit
// counters are laid out in this order.
extern const std::vector<FrequencyBand> CHAKRA_FREQUENCY_BANDS;

}  // namespace orvelune
