#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct sf_private_tag;  // libsndfile's SNDFILE

namespace orvelune {

class SampleRateConverter;

// Why a recording could not be read, in words for the user: "No such file or
// directory", "it is a directory", "Format not recognised.".
class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AudioFileInfo {
    std::string format;  // "FLAC (Free Lossless Audio Codec), Signed 16 bit PCM"
    int sample_rate = 0;
    int channels = 0;
    int64_t frames = 0;  // sample frames the file declares, at its own rate
    double duration_s = 0.0;
    // False for sound from a pipe, whose header cannot know its length:
    // frames and duration_s then count what has been read so far.
    bool length_known = true;
};

// Reads a recording in any format libsndfile knows (WAV, AIFF, FLAC, Ogg
// Vorbis, Opus, MP3, ...) as the live loop hears sound: 16-bit mono at
// 44,100 Hz. Channels are mixed to their mean, other rates converted with
// libsoxr, and each sample rounded to the nearest integer (halves to even)
// and clipped to 16 bits. A 16-bit mono 44.1 kHz file comes out sample for
// sample as stored. The file is read piece by piece, so memory does not grow
// with its length.
class AudioFileReader {
public:
    static constexpr int MIN_SAMPLE_RATE = 1000;
    static constexpr int MAX_SAMPLE_RATE = 1000000;
    static constexpr int MAX_CHANNELS = 256;

    // "-" reads standard input, which may be a pipe. Throws AudioFileError
    // for a file that cannot be opened or read.
    explicit AudioFileReader(const std::string& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const { return info_; }

    // Up to `count` samples into `out`; fewer only at the end of the sound,
    // 0 once it is over. Throws AudioFileError when decoding fails midway.
    size_t read(int16_t* out, size_t count);

private:
    bool fill();
    void count_read(int64_t frames);

    ::sf_private_tag* file_ = nullptr;
    AudioFileInfo info_;
    bool as_stored_ = false;
    bool ended_ = false;
    std::unique_ptr<SampleRateConverter> converter_;
    std::vector<double> interleaved_;
    std::vector<double> mono_;
    std::vector<double> converted_;
    std::vector<int16_t> pending_;
    size_t pending_at_ = 0;
};

}  // namespace orvelune
