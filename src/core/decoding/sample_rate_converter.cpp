/*
 * Converts one channel of doubles between sample rates with libsoxr, which keeps its filter's
 * state from block to block. Blocks go through process in order, then finish draws out what the
 * filter still holds; both append to the caller's vector through run.
 */
#include "core/decoding/sample_rate_converter.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace orvelune {

SampleRateConverter::SampleRateConverter(double input_rate, double output_rate)
    : soxr_(nullptr), ratio_(output_rate / input_rate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(input_rate, output_rate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr_) {
        throw std::runtime_error(std::string("cannot convert the sample rate: ") + (error ? error : "libsoxr failed"));
    }
}

SampleRateConverter::~SampleRateConverter() {
    soxr_delete(soxr_);
}

void SampleRateConverter::process(const double* input, size_t count, std::vector<double>& output) {
    // An empty block stops here, since its pointer may be null, and null tells soxr that the input
    // has ended.
    if (count > 0) run(input, count, output);
}

void SampleRateConverter::finish(std::vector<double>& output) {
    run(nullptr, 0, output);
}

void SampleRateConverter::run(const double* input, size_t count, std::vector<double>& output) {
    // Room for what this input brings and what the filter held back; more
    // rounds follow while the converter fills the room it was given.
    const size_t room = static_cast<size_t>(std::ceil(double(count) * ratio_)) + 1024;
    size_t consumed = 0;
    for (;;) {
        const size_t start = output.size();
        // Grown by the full room, then cut back to what was made. At a ratio of 0.5, 1000 samples
        // get 500 + 1024 places.
        output.resize(start + room);
        size_t used = 0;
        size_t made = 0;
        const soxr_error_t error = soxr_process(soxr_, input ? input + consumed : nullptr, count - consumed, &used,
                                                output.data() + start, room, &made);
        output.resize(start + made);
        if (error) throw std::runtime_error(std::string("sample rate conversion failed: ") + error);
        consumed += used;
        // A full room may mean that more output is waiting, so the loop ends only when room is
        // left over and all the input is taken.
        if (made < room && consumed >= count) return;
    }
}

}  // namespace orvelune
