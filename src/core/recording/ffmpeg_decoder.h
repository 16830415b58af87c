#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "core/recording/decoder.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace orvelune {

// What FFmpeg's libraries read beside libsndfile (AAC and ALAC in MP4, WMA,
// WavPack, AC-3, APE, the first audio stream of a video file), and the Ogg
// Vorbis and FLAC they decode faster. The file is read through its
// descriptor, from its start, seeking where the container asks to.
class FfmpegDecoder : public Decoder {
public:
    // `name` only helps to tell raw streams apart (".aac", ".ac3"). Absent
    // when FFmpeg takes the file for no container it knows; throws
    // AudioFileError ("no audio stream", ...) for one it takes but cannot
    // read sound from.
    static std::unique_ptr<FfmpegDecoder> open(int fd, const std::string& name);
    ~FfmpegDecoder() override;

    const std::string& format() const override { return format_; }
    int sample_rate() const override { return sample_rate_; }
    int channels() const override { return channels_; }
    std::optional<int64_t> declared_frames() const override { return declared_frames_; }
    int64_t read(double* interleaved, int64_t frames) override;

private:
    explicit FfmpegDecoder(int fd);
    static int read_bytes(void* opaque, uint8_t* buffer, int size);
    static int64_t seek_bytes(void* opaque, int64_t offset, int whence);
    // Decodes until samples are pending or the stream is over.
    bool decode_more();
    void take_frame();

    int fd_;
    int64_t position_ = 0;
    int64_t size_ = 0;  // of the sound: trailing tags are left out
    AVIOContext* io_ = nullptr;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* converter_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    std::string format_;
    int sample_rate_ = 0;
    int channels_ = 0;
    std::optional<int64_t> declared_frames_;
    std::vector<double> pending_;  // interleaved
    std::exception_ptr failed_;    // kept for the read after the sound before it
    size_t pending_at_ = 0;
    bool flushing_ = false;
    bool ended_ = false;
};

}  // namespace orvelune
