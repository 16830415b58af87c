#include "sample_rate_converter.h"

#include <dlfcn.h>
#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace orvelune {

namespace {

// libsoxr is loaded the first time a recording needs its rate converted, not
// when the program starts: most recordings are at 44,100 Hz already, and the
// library brings OpenMP's runtime with it, together 1.5 ms of every start.
struct Soxr {
    decltype(&soxr_io_spec) io_spec;
    decltype(&soxr_quality_spec) quality_spec;
    decltype(&soxr_create) create;
    decltype(&soxr_process) process;
    decltype(&soxr_delete) destroy;
};

const Soxr& soxr_library() {
    static const Soxr library = [] {
        constexpr const char* name = "libsoxr.so.0";
        void* const handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(std::string("cannot load ") + name + ": " + dlerror());
        const auto symbol = [&](const char* function) {
            void* const address = dlsym(handle, function);
            if (!address) throw std::runtime_error(std::string(name) + " has no " + function);
            return address;
        };
        Soxr soxr;
        soxr.io_spec = reinterpret_cast<decltype(soxr.io_spec)>(symbol("soxr_io_spec"));
        soxr.quality_spec = reinterpret_cast<decltype(soxr.quality_spec)>(symbol("soxr_quality_spec"));
        soxr.create = reinterpret_cast<decltype(soxr.create)>(symbol("soxr_create"));
        soxr.process = reinterpret_cast<decltype(soxr.process)>(symbol("soxr_process"));
        soxr.destroy = reinterpret_cast<decltype(soxr.destroy)>(symbol("soxr_delete"));
        return soxr;
    }();
    return library;
}

}  // namespace

SampleRateConverter::SampleRateConverter(double input_rate, double output_rate)
    : soxr_(nullptr), ratio_(output_rate / input_rate) {
    const Soxr& soxr = soxr_library();
    const soxr_io_spec_t io = soxr.io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    const soxr_quality_spec_t quality = soxr.quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_ = soxr.create(input_rate, output_rate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr_) {
        throw std::runtime_error(std::string("cannot convert the sample rate: ") + (error ? error : "libsoxr failed"));
    }
}

SampleRateConverter::~SampleRateConverter() { soxr_library().destroy(soxr_); }

void SampleRateConverter::process(const double* input, size_t count, std::vector<double>& output) {
    if (count > 0) run(input, count, output);
}

void SampleRateConverter::finish(std::vector<double>& output) { run(nullptr, 0, output); }

void SampleRateConverter::run(const double* input, size_t count, std::vector<double>& output) {
    // Room for what this input brings and what the filter held back; more
    // rounds follow while the converter fills the room it was given.
    const size_t room = static_cast<size_t>(std::ceil(double(count) * ratio_)) + 1024;
    size_t consumed = 0;
    for (;;) {
        const size_t start = output.size();
        output.resize(start + room);
        size_t used = 0;
        size_t made = 0;
        const soxr_error_t error = soxr_library().process(soxr_, input ? input + consumed : nullptr,
                                                          count - consumed, &used, output.data() + start, room, &made);
        output.resize(start + made);
        if (error) throw std::runtime_error(std::string("sample rate conversion failed: ") + error);
        consumed += used;
        if (made < room && consumed >= count) return;
    }
}

}  // namespace orvelune
