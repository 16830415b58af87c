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
    // Ogg Vorbis and Opus, which FFmpeg decodes instead: Vorbis in half the
    // time, and both past a damaged page with the pages after it at their
    // time (libsndfile goes on from the next page as if nothing were lost).
    bool through_ffmpeg() const { return through_ffmpeg_; }
    int64_t read_stored(int16_t* samples, int64_t count) override;

private:
    struct BufferedReads;

    SndfileDecoder();
    // Throws AudioFileError when nothing was read for a failure.
    void fail_if_unread(int64_t got) const;

    std::unique_ptr<BufferedReads> reads_;  // what libsndfile reads the file through
    ::sf_private_tag* file_ = nullptr;
    bool stored_as_read_ = false;
    bool through_ffmpeg_ = false;
};

}  // namespace orvelune
