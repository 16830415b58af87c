#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "core/decoding/decoder.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace orvelune {

// What FFmpeg's libraries read beside libsndfile (AAC and ALAC in MP4, WMA,
// WavPack, AC-3, APE, the first audio stream of a video file), and the Ogg
// Vorbis they decode faster. The file is read through its
// descriptor, from its start, seeking where the container asks to.
class FfmpegDecoder : public Decoder {
public:
    // `name` only helps to tell raw streams apart (".aac", ".ac3"). Absent
    // when FFmpeg takes the file for no container it knows; throws
    // AudioFileError ("no audio stream", ...) for one it takes but cannot
    // read sound from.
    static std::unique_ptr<FfmpegDecoder> open(int fd, const std::string& name);
    ~FfmpegDecoder() override;

    int64_t read(double* interleaved, int64_t frames) override;

private:
    explicit FfmpegDecoder(int fd);
    static int read_bytes(void* opaque, uint8_t* buffer, int size);
    static int64_t seek_bytes(void* opaque, int64_t offset, int whence);
    // Decodes until samples are pending or the stream is over.
    bool decode_more();
    void take_frame();
    void note_packet(bool damaged);
    int64_t place_packet(bool demuxer_complained);
    // Sends the packet read to the decoder, `errors_before` being the count
    // of the libraries' errors before it was read.
    void send_packet(int errors_before);
    // At the end of the file: whether its last frame was cut.
    void note_end(bool demuxer_complained);

    int fd_;
    int64_t position_ = 0;
    int64_t size_ = 0;  // of the sound: trailing tags are left out
    // A raw stream's parser holds every byte until it finds a frame in them:
    // past MOST_BYTES_WITHOUT_A_FRAME read since the last packet, the sound
    // has ended.
    bool raw_stream_ = false;
    int64_t read_since_packet_ = 0;
    bool sound_ended_early_ = false;
    AVIOContext* io_ = nullptr;
    AVFormatContext* container_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    SwrContext* converter_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int stream_ = -1;
    std::vector<double> pending_;  // interleaved
    std::exception_ptr failed_;    // kept for the read after the sound before it
    size_t pending_at_ = 0;
    int64_t frames_decoded_ = 0;
    int64_t frames_padded_ = 0;  // silence in place of damage
    int64_t silence_left_ = 0;
    bool holding_ = false;  // the packet read waits for silence_left_
    int held_errors_ = 0;
    bool started_ = false;
    int64_t start_ = 0;      // the first packet's time, in frames
    int64_t packet_at_ = 0;  // the packet's time from the start, in frames
    int64_t lead_ = 0;       // of packets' times over the frames given
    bool damaged_since_sound_ = false;
    bool last_damaged_ = false;
    size_t last_size_ = 0;
    size_t last_declared_ = 0;  // by its header, where its format has one
    bool flushing_ = false;
    bool ended_ = false;
};

}  // namespace orvelune
