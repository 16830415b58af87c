#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvelune {

class Decoder;
class SampleRateConverter;

// Why a recording could not be read, in words for the user: "No such file or
// directory", "it is a directory", "Format not recognised.".
class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoding failed, not the file's bytes: the process that decodes it
// crashed, stopped making progress, needed too much memory or was stopped.
class DecoderFailure : public AudioFileError {
public:
    using AudioFileError::AudioFileError;
};

struct AudioFileInfo {
    std::string format;  // "FLAC (Free Lossless Audio Codec), Signed 16 bit PCM"
    int sample_rate = 0;
    int channels = 0;
    // Sample frames at the file's own rate, and how long they last: what the
    // file declares until the sound is over, what could be read after that.
    int64_t frames = 0;
    double duration_s = 0.0;
    // Set at the end of a file that ended before what it declared: "truncated:
    // 0:00.37 of 0:15.00 could be read" (without "of ..." where the declared
    // length is more than the file's bytes could hold, or none is declared
    // and the last frame is incomplete), that was damaged: "damaged: 3
    // packets could not be decoded, the first at 0:10.03", or that held
    // samples that are not numbers: "3 samples were not numbers and count as
    // silence"; several joined by "; ".
    std::string warning;
};

// Reads a recording as the live loop hears sound: 16-bit mono at 44,100 Hz.
// WAV and AIFF samples stored as they are are read here with libsndfile;
// everything else is decoded in a confined process of its own (see
// open_in_decoding_process): libsndfile (FLAC, MP3, Opus, ...) as it judges
// the file, FFmpeg's libraries for the rest (AAC and ALAC, WMA, WavPack,
// AC-3, APE, a video's sound) and for Ogg Vorbis and Opus. At 44.1 kHz the
// process sends the sound mixed and rounded, by the rules below.
// Channels are mixed to their mean, other rates converted with libsoxr, and
// each sample rounded to the nearest integer (halves to even) and clipped to
// 16 bits. A 16-bit mono 44.1 kHz file comes out sample for sample as
// stored. The file is read piece by piece, so memory does not grow with its
// length.
class AudioFileReader {
public:
    static constexpr int MIN_SAMPLE_RATE = 1;
    static constexpr int MAX_SAMPLE_RATE = 768000;
    static constexpr int MAX_CHANNELS = 255;

    // "-" reads standard input: a file, or a pipe, whose sound is first kept
    // in an unnamed temporary file so that every format can be read from it.
    // Throws AudioFileError for a file that cannot be opened or read, and for
    // standard input on a terminal. Setting `cancel` ends a wait on a
    // decoding process with AudioFileError("stopped").
    explicit AudioFileReader(const std::string& path, const std::atomic<bool>* cancel = nullptr);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const AudioFileInfo& info() const { return info_; }

    // Up to `count` samples into `out`; fewer only at the end of the sound,
    // 0 once it is over (info() then tells what was read). Decoding that
    // fails after some sound ends the sound there, with a warning; throws
    // AudioFileError when it fails before any.
    size_t read(int16_t* out, size_t count);

private:
    bool fill();
    // The decoder's next frames, or 0 at the end of the sound; decoding
    // that fails ends the sound (throwing before any sound has come).
    int64_t decoded(int64_t frames);
    // `failed` with the decoding's own `reason` when it has one.
    void sound_ended(bool failed, const std::string& reason = {});

    int fd_ = -1;
    std::unique_ptr<Decoder> decoder_;
    AudioFileInfo info_;
    int64_t frames_read_ = 0;
    int64_t not_numbers_ = 0;  // mixed here; the decoder counts its own
    // What the file declares, when it does; a length beyond what its bytes
    // could hold is no declaration but a sign of a missing end.
    std::optional<int64_t> declared_frames_;
    bool declared_beyond_file_ = false;
    bool declared_exactly_ = true;
    bool as_stored_ = false;
    bool ended_ = false;
    std::unique_ptr<SampleRateConverter> converter_;
    std::vector<double> interleaved_;
    int16_t* stored_ = nullptr;  // where read_stored puts samples
    std::vector<double> mono_;
    std::vector<double> converted_;
    std::vector<int16_t> pending_;
    size_t pending_at_ = 0;
};

}  // namespace orvelune
