#pragma once

#include <functional>
#include <iostream>
#include <vector>

#include "core/detection/config.h"
#include "core/util/diagnostics.h"

namespace orvelune {

// The test sequence: the numbers that open nine band labels, in Hz.
extern const std::vector<int> TEST_FREQUENCIES;

inline constexpr double TONE_DEFAULT_FREQ = 528.0;
inline constexpr double TONE_DEFAULT_DURATION = 2.0;
inline constexpr double TONE_DEFAULT_VOLUME = 0.5;
inline constexpr double TEST_TONE_DURATION = 5.0;

// A pure sine starting at phase 0: sample_rate * duration samples (truncated),
// s_k = sin(freq * 2 * pi * k * (duration / n)) * volume.
std::vector<double> synthesize_tone(double freq = TONE_DEFAULT_FREQ, double duration = TONE_DEFAULT_DURATION,
                                    double volume = TONE_DEFAULT_VOLUME, int sample_rate = SAMPLE_RATE);

// Plays one tone on the default output device and returns when it has been
// played. Throws std::runtime_error with PortAudio's text when the output
// side fails.
void play_tone(double freq = TONE_DEFAULT_FREQ, double duration = TONE_DEFAULT_DURATION,
               double volume = TONE_DEFAULT_VOLUME, int sample_rate = SAMPLE_RATE);

// "Playing {f} Hz" on `out`, then a 5-second tone, for each frequency in
// order. A failing tone ends the sequence with its exception. `on_tone`, when
// given, hears of each tone (numbered from 1) as it starts.
void frequency_generators(const std::vector<int>& freqs = TEST_FREQUENCIES, std::ostream& out = diagnostics(),
                          const std::function<void(int number, int freq)>& on_tone = {});

}  // namespace orvelune
