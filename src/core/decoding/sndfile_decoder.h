#pragma once

#include <memory>

#include "core/decoding/decoder.h"

struct sf_private_tag;  // libsndfile's SNDFILE

namespace orvelune {

// What libsndfile reads: WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and more.
class SndfileDecoder : public Decoder {
public:
    // Absent when libsndfile does not take the file; `why` then holds its
    // word for it. Throws AudioFileError for a file it takes that declares
    // what no recording can be.
    static std::unique_ptr<SndfileDecoder> open(int fd, std::string& why);
    ~SndfileDecoder() override;

    int64_t read(double* interleaved, int64_t frames) override;
    bool stored_as_read() const override { return stored_as_read_; }
    // Ogg Vorbis: FFmpeg's own decoder reads it in half the time.
    bool faster_through_ffmpeg() const { return faster_through_ffmpeg_; }
    int64_t read_stored(int16_t* samples, int64_t count) override;

private:
    explicit SndfileDecoder(::sf_private_tag* file) : file_(file) {}

    ::sf_private_tag* file_;
    bool stored_as_read_ = false;
    bool faster_through_ffmpeg_ = false;
};

}  // namespace orvelune
