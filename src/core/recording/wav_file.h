#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvelune {

// 16-bit mono WAV bytes of `samples` at `sample_rate`, made by libsndfile.
// Throws std::runtime_error.
std::string wav_bytes(const std::vector<int16_t>& samples, int sample_rate);

}  // namespace orvelune
