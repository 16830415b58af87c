/*
 * Expresses a bin's sine amplitude in dB relative to 32768: 16384 reads about -6.02; zero skips
 * the logarithm.
 */
#include "core/detection/band_picture.h"

#include <cmath>

#include "core/signal/frame_transform.h"

namespace orvelune {

double hann_level_db(double magnitude, size_t n) {
    const double amplitude = hann_sine_amplitude(magnitude, n);
    return amplitude > 0 ? 20 * std::log10(amplitude / 32768.0) : LEVEL_FLOOR_DB;
}

}  // namespace orvelune
