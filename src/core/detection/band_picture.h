#pragma once

#include <cstddef>
#include <cstdint>

#include "core/detection/config.h"
#include "core/signal/bins.h"

namespace orvelune {

// What the band pictures (the live band history, a recording's timeline) keep
// of a frame: its bins up to BANDS_TOP_HZ, their levels, its detections.

// The bins of a frame's spectrum from 0 Hz to BANDS_TOP_HZ.
inline constexpr size_t band_picture_bins() {
    return size_t(bin_at_or_below(BANDS_TOP_HZ, BIN_WIDTH_HZ)) + 1;
}

// A detection as the pictures mark it: its bin and its band's row.
struct SpectrogramMark {
    uint16_t bin;
    uint8_t band;
    bool operator==(const SpectrogramMark& o) const { return bin == o.bin && band == o.band; }
};

// The lowest level the pictures tell apart; silence reads this.
inline constexpr double LEVEL_FLOOR_DB = -127.5;

// Level in dB of full scale of a bin of a Hann-windowed n-point transform of
// 16-bit sound: a full-scale sine reads 0.
double hann_level_db(double magnitude, size_t n);

}  // namespace orvelune
