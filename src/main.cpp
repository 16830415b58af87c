// Stand-in entry point until the main window lands: it runs the signal core on
// a synthetic frame holding a 528 Hz tone and prints what it detects.
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

#include "config.h"
#include "fft_processor.h"
#include "number_format.h"

int main() {
    using namespace orvelune;
    constexpr double kPi = 3.14159265358979323846;
    constexpr double tone_hz = 528.0;
    constexpr double amplitude = 200.0;

    std::vector<int16_t> frame(FRAME_SIZE);
    for (int n = 0; n < FRAME_SIZE; ++n) {
        frame[n] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * tone_hz * n / SAMPLE_RATE)));
    }
    const Spectrum spectrum = compute_fft(frame, SAMPLE_RATE);

    std::cout << "Orvelune: the live window is not built yet; checking the signal path on a "
              << format_fixed(tone_hz, 0) << " Hz test frame.\n";
    const std::vector<DetectedPeak> peaks = detect_peaks(spectrum.freqs, spectrum.magnitude, 250000, 0.125, false);
    for (const DetectedPeak& peak : peaks) {
        std::cout << "  " << peak.label << ": " << format_fixed(peak.freq, 1)
                  << " Hz (Mag: " << format_fixed(peak.mag, 0) << ")\n";
    }
    return peaks.empty() ? 1 : 0;
}
