/*
 * Reads a recording through FFmpeg and hands it out as interleaved doubles. Opening probes the
 * container, refuses those that only point at other sources, cuts trailing tags off raw streams,
 * and sets up the codec. After that, read() drains pending_ and calls decode_more() when it is
 * empty, which moves packets from the container into the codec and frames through take_frame()
 * into pending_. FFmpeg gets its bytes through two callbacks that share position_ and size_ with
 * the decoder object, so that object must outlive the I/O context.
 */
#include "core/recording/ffmpeg_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "core/recording/audio_file_reader.h"

namespace orvelune {

namespace {

// 65536 bytes for each request to read_bytes() at first; FFmpeg may later swap the buffer for one
// of another size.
constexpr int IO_BUFFER_BYTES = 1 << 16;

std::string error_text(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// What FFmpeg says goes to standard error; its notes are not for the user.
void quiet_the_libraries() {
    // The log level belongs to the whole process, while open() runs once per file and perhaps on
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// A file is read from its own bytes alone: whatever it names (a playlist's
// segments, a manifest's, a concat list's files, an image sequence's) is
// never opened, and no protocol is (an SDP file's RTP ports, a URL).
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    // FFmpeg calls this hook when a demuxer wants another file; the error makes that nested open
    // fail.
    return AVERROR(EPERM);
}
constexpr const char* NO_PROTOCOL = "none";

// Formats that are not recordings: lists and descriptions of other sources,
// and pictures. Without their sources they would fail in words no user reads.
const char* not_a_recording(const AVInputFormat* format) {
    static const char* const playlists[] = {"hls", "dash", "concat", "sdp", "rtp", "rtsp", "imf", "webm_dash_manifest"};
    // The name is compared whole. FFmpeg gives some demuxers a comma-separated list of names, and
    // such a list equals none of these entries.
    const std::string name = format->name;
    for (const char* playlist : playlists) {
        if (name == playlist) return "a playlist, not a recording";
    }
    const std::string pipe = "_pipe";
    // Single-picture demuxers are named by a suffix: "png_pipe" has 8 characters, and from
    // position 3 on it reads "_pipe". "image2pipe" has no underscore, so it is listed by itself.
    if (name == "image2" || name == "image2pipe" ||
        (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0)) {
        return "a picture, not a recording";
    }
    // Such a demuxer does not read through an AVIOContext, so the bytes of the descriptor could
    // never reach it.
    if (format->flags & AVFMT_NOFILE) return "not a recording";
    return nullptr;
}

uint32_t little_endian(const unsigned char* bytes) {
    // Each byte is widened before its shift, because a top byte of 128 or more shifted by 24 would
    // overflow a signed int. The bytes 2C 01 00 00 give 44 + 256 = 300.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Where the sound of a file of `size` bytes ends: before an ID3v1 tag (its
// last 128 bytes, "TAG" first) and an APEv2 tag before that (a 32-byte
// footer, "APETAGEX" first). Demuxers of raw streams take them for damage.
int64_t end_of_sound(int fd, int64_t size) {
    constexpr int64_t ID3V1_BYTES = 128;
    char id3[3];
    // This tag is cut first, since the APE footer is then looked for at the new end: 1,000,000
    // bytes become 999,872. pread() leaves the descriptor's own offset alone.
    if (size >= ID3V1_BYTES && pread(fd, id3, sizeof id3, size - ID3V1_BYTES) == ssize_t(sizeof id3) &&
        std::memcmp(id3, "TAG", 3) == 0) {
        size -= ID3V1_BYTES;
    }
    constexpr int64_t APE_FOOTER_BYTES = 32;
    constexpr uint32_t APE_HAS_HEADER = 0x80000000u;
    unsigned char footer[APE_FOOTER_BYTES];
    if (size >= APE_FOOTER_BYTES &&
        pread(fd, footer, sizeof footer, size - APE_FOOTER_BYTES) == ssize_t(sizeof footer) &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
        // The size field counts the items and the footer but not the optional header, which adds
        // 32 bytes. A field of 300 with the header flag set makes 332, so 999,872 becomes 999,540.
        // The sum is 64-bit, so a huge field cannot wrap.
        const int64_t tag = int64_t(little_endian(footer + 12)) +
                            ((little_endian(footer + 20) & APE_HAS_HEADER) ? APE_FOOTER_BYTES : 0);
        // A tag smaller than its own footer or larger than what is left is not believed, and the
        // size stays as it was.
        if (tag >= APE_FOOTER_BYTES && tag <= size) size -= tag;
    }
    return size;
}

// Raw streams and containers that end with tags rather than with their own
// last block.
bool may_end_with_tags(const AVInputFormat* format) {
    static const char* const tagged[] = {"wv", "ape", "aac", "ac3", "eac3", "mp3", "mpc", "mpc8", "tta", "tak", "dts"};
    for (const char* name : tagged) {
        if (std::strcmp(format->name, name) == 0) return true;
    }
    return false;
}

}  // namespace

// A size of 0 stands for unknown: read_bytes() then sets no limit of its own and reads until the
// descriptor has no more.
FfmpegDecoder::FfmpegDecoder(int fd) : fd_(fd) {
    struct stat status {};
    size_ = fstat(fd, &status) == 0 ? int64_t(status.st_size) : 0;
}

// FFmpeg's read callback, with the decoder as `opaque`. It reads at position_ and neither uses nor
// moves the descriptor's offset.
int FfmpegDecoder::read_bytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    for (;;) {
        if (self->size_ > 0 && self->position_ >= self->size_) return AVERROR_EOF;
        // The request is capped so that a tag cut off by end_of_sound() is never delivered: with
        // size_ 999,540 and position_ 983,040, a request for 65,536 bytes gets at most 16,500.
        const int64_t left = self->size_ > 0 ? self->size_ - self->position_ : int64_t(size);
        const ssize_t got = pread(self->fd_, buffer, size_t(std::min<int64_t>(size, left)), self->position_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        // FFmpeg expects the end as an error code, not as a count of zero.
        if (got == 0) return AVERROR_EOF;
        self->position_ += got;
        return int(got);
    }
}

int64_t FfmpegDecoder::seek_bytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    // AVSEEK_FORCE is a hint that FFmpeg may add to `whence`; left in, it would match no case.
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            // A question about the length, not a move: position_ stays.
            return self->size_;
        case SEEK_SET:
            // A position beyond the end is accepted here; the next read_bytes() reports the end.
            self->position_ = offset;
            break;
        case SEEK_CUR:
            self->position_ += offset;
            break;
        case SEEK_END:
            self->position_ = self->size_ + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    return self->position_;
}

std::unique_ptr<FfmpegDecoder> FfmpegDecoder::open(int fd, const std::string& name) {
    quiet_the_libraries();
    // Owned from the start, so each early return or throw below releases what has been built so
    // far through the destructor.
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(fd));
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_BYTES));
    decoder->io_ = avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, decoder.get(), &read_bytes, nullptr, &seek_bytes);
    decoder->container_ = avformat_alloc_context();
    if (!decoder->io_ || !decoder->container_) throw AudioFileError("out of memory");
    decoder->container_->pb = decoder->io_;
    // Tells FFmpeg that the I/O context is the caller's, so closing the container leaves io_ for
    // the destructor to free.
    decoder->container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    decoder->container_->io_open = &refuse_nested_open;
    const AVInputFormat* format = nullptr;
    // Probing looks at the content with the name as a hint, then rewinds, so the demuxer still
    // starts at the first byte.
    if (av_probe_input_buffer2(decoder->io_, &format, name.c_str(), nullptr, 0, 0) < 0 || !format) return nullptr;
    if (const char* why = not_a_recording(format)) throw AudioFileError(why);
    // This needs the probed format, and must come before the demuxer is opened, which may ask for
    // the size or seek from the end.
    if (may_end_with_tags(format)) decoder->size_ = end_of_sound(fd, decoder->size_);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", NO_PROTOCOL, 0);
    const int opened_input = avformat_open_input(&decoder->container_, name.c_str(), format, &options);
    av_dict_free(&options);
    if (opened_input < 0) return nullptr;  // frees the context
    AVFormatContext* container = decoder->container_;
    // Some containers leave codec parameters out of their headers; this reads ahead to fill them
    // in before a stream is chosen.
    if (avformat_find_stream_info(container, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    // FFmpeg picks the stream it rates best, with no preference given. The result is an index or a
    // negative error, one of which means that audio exists but no decoder for it does.
    decoder->stream_ = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->stream_ == AVERROR_STREAM_NOT_FOUND) throw AudioFileError("no audio stream");
    if (decoder->stream_ < 0 || !codec) throw AudioFileError("no decoder for its audio stream");
    const AVStream* stream = container->streams[decoder->stream_];

    decoder->codec_ = avcodec_alloc_context3(codec);
    if (!decoder->codec_ || avcodec_parameters_to_context(decoder->codec_, stream->codecpar) < 0) {
        throw AudioFileError("out of memory");
    }
    decoder->codec_->thread_count = 1;  // files, not frames, go to threads
    const int opened = avcodec_open2(decoder->codec_, codec, nullptr);
    if (opened < 0) throw AudioFileError(error_text(opened));
    decoder->sample_rate_ = decoder->codec_->sample_rate;
    decoder->channels_ = decoder->codec_->ch_layout.nb_channels;
    // Later code multiplies by the channel count and uses the rate as a denominator, so neither
    // may be zero.
    if (decoder->channels_ < 1 || decoder->sample_rate_ < 1) throw AudioFileError("its audio stream has no sound");

    decoder->format_ =
        std::string(container->iformat->long_name ? container->iformat->long_name : container->iformat->name) + ", " +
        (codec->long_name ? codec->long_name : codec->name);
    // A length estimated from the bit rate is a guess, not a declaration.
    if (container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            // The stream's own duration comes first, converted from its time base: 10,240 units of
            // 1/1024 s are 10 s, or 480,000 frames at 48,000 Hz.
            decoder->declared_frames_ =
                av_rescale_q(stream->duration, stream->time_base, AVRational{1, decoder->sample_rate_});
        } else if (container->duration != AV_NOPTS_VALUE && container->duration > 0) {
            // The container's duration is in microseconds, so 10,000,000 gives the same 480,000
            // frames.
            decoder->declared_frames_ =
                av_rescale_q(container->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, decoder->sample_rate_});
        }
    }
    decoder->packet_ = av_packet_alloc();
    decoder->frame_ = av_frame_alloc();
    if (!decoder->packet_ || !decoder->frame_) throw AudioFileError("out of memory");
    return decoder;
}

// The FFmpeg calls accept null members, so this also serves a decoder whose open() stopped
// halfway. The container goes before the I/O context it reads from.
FfmpegDecoder::~FfmpegDecoder() {
    swr_free(&converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&container_);
    // Freed through io_ because FFmpeg may have replaced the buffer that open() allocated;
    // avio_context_free() does not free it.
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
}

// Appends one decoded frame to pending_ as interleaved doubles. A changed channel count is refused
// because callers lay out their buffers by channels().
void FfmpegDecoder::take_frame() {
    if (frame_->ch_layout.nb_channels != channels_) {
        throw AudioFileError("its number of channels changes midway");
    }
    // Built from the first frame, which shows the real sample format. Rate and layout are the same
    // on both sides, so only the sample type and packing change.
    if (!converter_) {
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &frame_->ch_layout);
        const int made = swr_alloc_set_opts2(&converter_, &layout, AV_SAMPLE_FMT_DBL, frame_->sample_rate, &layout,
                                             AVSampleFormat(frame_->format), frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(converter_) < 0) throw AudioFileError("its samples cannot be converted");
    }
    const size_t at = pending_.size();
    // Room is made first and the pointer taken afterwards, since growing may move the storage.
    // 1024 stereo frames take 2048 doubles; the second resize drops whatever the converter did not
    // fill.
    pending_.resize(at + size_t(frame_->nb_samples) * size_t(channels_));
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
    const int converted = swr_convert(converter_, &out, frame_->nb_samples,
                                      const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0) throw AudioFileError(error_text(converted));
    pending_.resize(at + size_t(converted) * size_t(channels_));
}

// Asks the codec for frames before feeding it, because one packet can yield several frames or
// none. Returns false only when the stream has ended with nothing pending.
bool FfmpegDecoder::decode_more() {
    pending_.clear();
    pending_at_ = 0;
    while (!ended_ && pending_.empty()) {
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            take_frame();
            av_frame_unref(frame_);
            continue;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) throw AudioFileError(error_text(received));
        // A codec that still wants input after the flush will get none, so this counts as the end;
        // otherwise the loop would go on reading past it.
        if (flushing_) {
            ended_ = true;
            break;
        }
        const int read = av_read_frame(container_, packet_);
        if (read < 0) {
            if (read != AVERROR_EOF) throw AudioFileError(error_text(read));
            flushing_ = true;
            // A null packet starts draining: the codec gives up the frames it held back, then
            // reports the end.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        // Packets of other streams, such as video, are dropped unread.
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(codec_, packet_);
            // A damaged packet is passed over, as players do.
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet_);
                throw AudioFileError(error_text(sent));
            }
        }
        av_packet_unref(packet_);
    }
    return !pending_.empty();
}

// Returns fewer frames than asked only at the end or just before a failure, and 0 at the end.
int64_t FfmpegDecoder::read(double* interleaved, int64_t frames) {
    int64_t done = 0;
    // The kept failure is cleared as it is thrown, so it is reported once.
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
    while (done < frames) {
        if (pending_at_ == pending_.size()) {
            // Sound decoded before a failure is given first; the failure
            // comes with the next read.
            try {
                if (!decode_more()) break;
            } catch (const AudioFileError&) {
                // With nothing to give, the failure goes out at once. If 1000 of 4096 frames were
                // already copied, this call returns 1000 and the next one throws.
                if (done == 0) throw;
                failed_ = std::current_exception();
                break;
            }
        }
        done += take_pending(pending_, pending_at_, channels_, interleaved + size_t(done) * size_t(channels_),
                             frames - done);
    }
    return done;
}

}  // namespace orvelune
