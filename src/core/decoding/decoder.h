#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvelune {

// What a decoding found wrong with the file on the way.
struct DecodingDamage {
    int64_t packets = 0;  // packets whose data a check or the decoder refused
    double first_s = 0;   // where the first of them begins in the sound
    // The last frame is incomplete: the file was cut, though nothing in it
    // says how long it should be.
    bool cut_short = false;
};

// One library's way into a kind of recording, on a descriptor the reader
// owns. The reader does the rest (mixing, rate, rounding, what was read),
// unless the samples come mixed and rounded already (read_stored).
class Decoder {
public:
    virtual ~Decoder() = default;

    // "FLAC (Free Lossless Audio Codec), Signed 16 bit PCM".
    const std::string& format() const { return format_; }
    int sample_rate() const { return sample_rate_; }
    int channels() const { return channels_; }
    // The sample frames the file says it holds, when it says so, and whether
    // that is a count rather than an estimate (an MP3 without a frame count
    // is measured by its size and bit rate, within a fraction of a percent).
    std::optional<int64_t> declared_frames() const { return declared_frames_; }
    bool declared_exactly() const { return declared_exactly_; }
    // Known in full once read() has given 0.
    DecodingDamage damage() const { return damage_; }
    // Samples that were not numbers, counted as silence where the decoding
    // mixed them itself (read_stored); known once it has given 0.
    int64_t not_numbers() const { return not_numbers_; }

    // Up to `frames` frames of interleaved samples, full scale 1; 0 at the
    // end. Throws AudioFileError when decoding fails.
    virtual int64_t read(double* interleaved, int64_t frames) = 0;

    // Whether the samples are 16-bit mono at the program's rate as stored,
    // so that read_stored() gives them without a detour through doubles.
    virtual bool stored_as_read() const { return false; }
    virtual int64_t read_stored(int16_t*, int64_t) { return 0; }

protected:
    // What each library's way in finds, as the accessors above say.
    std::string format_;
    int sample_rate_ = 0;
    int channels_ = 0;
    std::optional<int64_t> declared_frames_;
    bool declared_exactly_ = true;
    DecodingDamage damage_;
    int64_t not_numbers_ = 0;
};

// Moves up to `frames` frames of `pending` (interleaved `channels`, read
// from `at` on) to `out`, and moves `at` past them; how many it moved.
template <typename Sample>
int64_t take_pending(const std::vector<Sample>& pending, size_t& at, int channels, Sample* out, int64_t frames) {
    const size_t take = std::min(size_t(frames), (pending.size() - at) / size_t(channels));
    std::copy_n(pending.begin() + long(at), take * size_t(channels), out);
    at += take * size_t(channels);
    return int64_t(take);
}

}  // namespace orvelune
