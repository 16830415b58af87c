#pragma once

#include <cstddef>
#include <vector>

struct soxr;  // libsoxr's converter

namespace orvelune {

// Converts one channel of sound from one sample rate to another with libsoxr
// at its high quality, as a stream: what goes in piece by piece comes out
// piece by piece, and finish() lets out what the filter still holds.
class SampleRateConverter {
public:
    SampleRateConverter(double input_rate, double output_rate);
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    // Appends the converted samples of `input` to `output`.
    void process(const double* input, size_t count, std::vector<double>& output);
    // Appends the rest; nothing may be processed afterwards.
    void finish(std::vector<double>& output);

private:
    void run(const double* input, size_t count, std::vector<double>& output);

    ::soxr* soxr_;
    double ratio_;
};

}  // namespace orvelune
