#include "core/decoding/ffmpeg_decoder.h"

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
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "core/decoding/audio_file_reader.h"
#include "core/decoding/frame_header.h"

namespace orvelune {

namespace {

constexpr int IO_BUFFER_BYTES = 1 << 16;

// FFmpeg's error codes in words a user reads; its own texts for some are
// "Error number -16976906 occurred" or "Operation not permitted".
std::string error_text(int error) {
    if (error == AVERROR_INVALIDDATA || error == AVERROR_BUG || error == AVERROR_BUG2) return "its data is damaged";
    if (error == AVERROR(EPERM) || error == AVERROR(EACCES)) {
        return "it needs other files or the network, which are not read";
    }
    if (error == AVERROR(ENOMEM)) return std::strerror(ENOMEM);
    if (error == AVERROR(EIO)) return "it could not be read to its end";
    if (error == AVERROR_PATCHWELCOME || error == AVERROR(ENOSYS)) {
        return "it uses a part of its format that FFmpeg cannot decode";
    }
    if (error == AVERROR_DECODER_NOT_FOUND) return "no decoder for its audio stream";
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) < 0) return "its data is damaged";
    return text;
}

// What the libraries said while a packet was read and decoded: their errors
// are its damage. The decoding runs on one thread, in a process of its own.
int errors_logged = 0;
std::string impossible_rate;  // as the container declares it

void hear_the_libraries(void* context, int level, const char* format, va_list arguments) {
    if (level <= AV_LOG_ERROR) ++errors_logged;
    // Matroska's rate is a float: one beyond an int is replaced by 8,000 Hz
    // with no more than this warning.
    constexpr const char INVALID_RATE[] = "Invalid sample rate ";
    if (level <= AV_LOG_WARNING && std::strncmp(format, INVALID_RATE, sizeof INVALID_RATE - 1) == 0) {
        va_list copy;
        va_copy(copy, arguments);
        char line[256] = {};
        std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        std::string rate = line + sizeof INVALID_RATE - 1;
        rate = rate.substr(0, rate.find_first_of(".,"));
        impossible_rate = rate.empty() ? "?" : rate;
    }
    av_log_default_callback(context, level, format, arguments);
}

// What FFmpeg says goes to standard error; its notes are not for the user.
void quiet_the_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(hear_the_libraries);
    });
}

// A file is read from its own bytes alone: whatever it names (a playlist's
// segments, a manifest's, a concat list's files, an image sequence's) is
// never opened, and no protocol is (an SDP file's RTP ports, a URL).
int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}
constexpr const char* NO_PROTOCOL = "none";

// Formats that are not recordings: lists and descriptions of other sources,
// and pictures. Without their sources they would fail in words no user reads.
const char* not_a_recording(const AVInputFormat* format) {
    static const char* const playlists[] = {"hls", "dash", "concat", "sdp", "rtp", "rtsp", "imf", "webm_dash_manifest"};
    const std::string name = format->name;
    for (const char* playlist : playlists) {
        if (name == playlist) return "a playlist, not a recording";
    }
    const std::string pipe = "_pipe";
    if (name == "image2" || name == "image2pipe" ||
        (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0)) {
        return "a picture, not a recording";
    }
    if (format->flags & AVFMT_NOFILE) return "not a recording";
    return nullptr;
}

// Streams of frames with no container around them (which may end with
// tags rather than with their last frame).
bool raw_stream(const AVInputFormat* format) {
    static const char* const raw[] = {"wv",   "ape", "aac", "ac3", "eac3", "mp3",    "mpc",
                                      "mpc8", "tta", "tak", "dts", "flac", "truehd", "mlp"};
    for (const char* name : raw) {
        if (std::strcmp(format->name, name) == 0) return true;
    }
    return false;
}

}  // namespace

FfmpegDecoder::FfmpegDecoder(int fd) : fd_(fd) {
    struct stat status {};
    size_ = fstat(fd, &status) == 0 ? int64_t(status.st_size) : 0;
}

int FfmpegDecoder::read_bytes(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    for (;;) {
        if (self->size_ > 0 && self->position_ >= self->size_) return AVERROR_EOF;
        if (self->sound_ended_early_ || (self->raw_stream_ && self->read_since_packet_ > MOST_BYTES_WITHOUT_A_FRAME)) {
            self->sound_ended_early_ = true;
            return AVERROR_EOF;
        }
        const int64_t left = self->size_ > 0 ? self->size_ - self->position_ : int64_t(size);
        const ssize_t got = pread(self->fd_, buffer, size_t(std::min<int64_t>(size, left)), self->position_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        self->position_ += got;
        self->read_since_packet_ += got;
        return int(got);
    }
}

int64_t FfmpegDecoder::seek_bytes(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FfmpegDecoder*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->size_;
        case SEEK_SET:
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
    std::unique_ptr<FfmpegDecoder> decoder(new FfmpegDecoder(fd));
    auto* buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER_BYTES));
    decoder->io_ = avio_alloc_context(buffer, IO_BUFFER_BYTES, 0, decoder.get(), &read_bytes, nullptr, &seek_bytes);
    decoder->container_ = avformat_alloc_context();
    if (!decoder->io_ || !decoder->container_) throw AudioFileError("out of memory");
    decoder->container_->pb = decoder->io_;
    decoder->container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    decoder->container_->io_open = &refuse_nested_open;
    const AVInputFormat* format = nullptr;
    if (av_probe_input_buffer2(decoder->io_, &format, name.c_str(), nullptr, 0, 0) < 0 || !format) return nullptr;
    if (const char* why = not_a_recording(format)) throw AudioFileError(why);
    if (raw_stream(format)) {
        decoder->raw_stream_ = true;
        decoder->size_ = end_of_sound(fd, decoder->size_);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", NO_PROTOCOL, 0);
    const int opened_input = avformat_open_input(&decoder->container_, name.c_str(), format, &options);
    av_dict_free(&options);
    if (opened_input < 0) return nullptr;  // frees the context
    AVFormatContext* container = decoder->container_;
    if (avformat_find_stream_info(container, nullptr) < 0) return nullptr;
    if (!impossible_rate.empty()) throw AudioFileError("it declares a sample rate of " + impossible_rate + " Hz");
    const AVCodec* codec = nullptr;
    decoder->stream_ = av_find_best_stream(container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (decoder->stream_ == AVERROR_STREAM_NOT_FOUND) throw AudioFileError("no audio stream");
    if (decoder->stream_ < 0 || !codec) throw AudioFileError("no decoder for its audio stream");
    const AVStream* stream = container->streams[decoder->stream_];

    decoder->codec_ = avcodec_alloc_context3(codec);
    if (!decoder->codec_ || avcodec_parameters_to_context(decoder->codec_, stream->codecpar) < 0) {
        throw AudioFileError("out of memory");
    }
    decoder->codec_->thread_count = 1;                   // files, not frames, go to threads
    decoder->codec_->err_recognition |= AV_EF_CRCCHECK;  // WavPack's and AC-3's checksums
    const int opened = avcodec_open2(decoder->codec_, codec, nullptr);
    if (opened < 0) throw AudioFileError(error_text(opened));
    decoder->sample_rate_ = decoder->codec_->sample_rate;
    decoder->channels_ = decoder->codec_->ch_layout.nb_channels;
    if (decoder->channels_ < 1 || decoder->sample_rate_ < 1) throw AudioFileError("its audio stream has no sound");

    decoder->format_ =
        std::string(container->iformat->long_name ? container->iformat->long_name : container->iformat->name) + ", " +
        (codec->long_name ? codec->long_name : codec->name);
    // A length estimated from the bit rate is a guess, not a declaration.
    if (container->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
            decoder->declared_frames_ =
                av_rescale_q(stream->duration, stream->time_base, AVRational{1, decoder->sample_rate_});
        } else if (container->duration != AV_NOPTS_VALUE && container->duration > 0) {
            decoder->declared_frames_ =
                av_rescale_q(container->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, decoder->sample_rate_});
        }
    }
    decoder->packet_ = av_packet_alloc();
    decoder->frame_ = av_frame_alloc();
    if (!decoder->packet_ || !decoder->frame_) throw AudioFileError("out of memory");
    return decoder;
}

FfmpegDecoder::~FfmpegDecoder() {
    swr_free(&converter_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&container_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
}

void FfmpegDecoder::take_frame() {
    if (frame_->ch_layout.nb_channels != channels_) {
        throw AudioFileError("its number of channels changes midway");
    }
    if (!converter_) {
        AVChannelLayout layout{};
        av_channel_layout_copy(&layout, &frame_->ch_layout);
        const int made = swr_alloc_set_opts2(&converter_, &layout, AV_SAMPLE_FMT_DBL, frame_->sample_rate, &layout,
                                             AVSampleFormat(frame_->format), frame_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (made < 0 || swr_init(converter_) < 0) throw AudioFileError("its samples cannot be converted");
    }
    const size_t at = pending_.size();
    pending_.resize(at + size_t(frame_->nb_samples) * size_t(channels_));
    uint8_t* out = reinterpret_cast<uint8_t*>(pending_.data() + at);
    const int converted = swr_convert(converter_, &out, frame_->nb_samples,
                                      const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0) throw AudioFileError(error_text(converted));
    pending_.resize(at + size_t(converted) * size_t(channels_));
}

void FfmpegDecoder::note_packet(bool damaged) {
    last_damaged_ = damaged;
    if (!damaged) return;
    damaged_since_sound_ = true;
    if (damage_.packets++ == 0) damage_.first_s = double(std::max<int64_t>(packet_at_, 0)) / double(sample_rate_);
}

void FfmpegDecoder::note_end(bool demuxer_complained) {
    // The last packet damaged, or of another size than its header says (a
    // parser gives what is left as the last packet), is a file cut in the
    // middle of a frame, not a damaged one.
    const bool incomplete = last_declared_ > 0 && last_declared_ != last_size_;
    if (last_damaged_ || incomplete || demuxer_complained || sound_ended_early_) {
        if (last_damaged_) --damage_.packets;
        damage_.cut_short = true;
    }
}

// Where the packet just read begins in the sound, in frames from the first
// packet's start; and, after damage, the silence that keeps what follows at
// its time: a packet the decoder refused, or pages a demuxer skipped.
int64_t FfmpegDecoder::place_packet(bool demuxer_complained) {
    const int64_t given = frames_decoded_ + frames_padded_;
    if (packet_->pts == AV_NOPTS_VALUE) {
        packet_at_ = given;
        damaged_since_sound_ = damaged_since_sound_ || demuxer_complained;
        return 0;
    }
    const int64_t at = av_rescale_q(packet_->pts, container_->streams[stream_]->time_base, AVRational{1, sample_rate_});
    if (!started_) {
        started_ = true;
        start_ = at;
    }
    packet_at_ = at - start_;
    int64_t gap = 0;
    if (damaged_since_sound_ || demuxer_complained) {
        constexpr int64_t MOST_SECONDS = 60;  // a timestamp may be damaged too
        gap = std::min(packet_at_ - given - lead_, MOST_SECONDS * sample_rate_);
    } else {
        lead_ = packet_at_ - given;  // a decoder's priming, an encoder's delay
    }
    damaged_since_sound_ = false;
    return std::max<int64_t>(gap, 0);
}

void FfmpegDecoder::send_packet(int errors_before) {
    const int sent = avcodec_send_packet(codec_, packet_);
    if (sent == AVERROR(ENOMEM)) throw AudioFileError(std::strerror(ENOMEM));
    // A damaged packet is passed over, as players do, and counted.
    note_packet((sent < 0 && sent != AVERROR(EAGAIN)) || errors_logged > errors_before);
    last_size_ = size_t(packet_->size);
    last_declared_ = declared_frame_bytes(container_->iformat->name, packet_->data, last_size_).value_or(0);
    av_packet_unref(packet_);
}

bool FfmpegDecoder::decode_more() {
    pending_.clear();
    pending_at_ = 0;
    while (!ended_ && pending_.empty()) {
        if (silence_left_ > 0) {
            const int64_t frames = std::min<int64_t>(silence_left_, 1 << 14);
            pending_.assign(size_t(frames) * size_t(channels_), 0.0);
            silence_left_ -= frames;
            frames_padded_ += frames;
            break;
        }
        if (holding_) {
            holding_ = false;
            send_packet(held_errors_);
            continue;
        }
        const int received = avcodec_receive_frame(codec_, frame_);
        if (received == 0) {
            frames_decoded_ += frame_->nb_samples;
            take_frame();
            av_frame_unref(frame_);
            continue;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received == AVERROR(ENOMEM)) throw AudioFileError(std::strerror(ENOMEM));
        if (received != AVERROR(EAGAIN)) {
            // A frame the decoder gave up on is part of the packet's damage.
            if (!flushing_ && !last_damaged_) note_packet(true);
            if (flushing_) ended_ = true;
            continue;
        }
        if (flushing_) {
            ended_ = true;
            break;
        }
        const int errors_before = errors_logged;
        const int read = av_read_frame(container_, packet_);
        if (read < 0) {
            if (read != AVERROR_EOF) throw AudioFileError(error_text(read));
            note_end(errors_logged > errors_before);
            flushing_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        read_since_packet_ = 0;
        if (packet_->stream_index != stream_) {
            av_packet_unref(packet_);
            continue;
        }
        silence_left_ = place_packet(errors_logged > errors_before);
        if (silence_left_ > 0) {
            // The packet waits for the silence before it.
            holding_ = true;
            held_errors_ = errors_before;
            continue;
        }
        send_packet(errors_before);
    }
    return !pending_.empty();
}

int64_t FfmpegDecoder::read(double* interleaved, int64_t frames) {
    int64_t done = 0;
    if (failed_) std::rethrow_exception(std::exchange(failed_, nullptr));
    while (done < frames) {
        if (pending_at_ == pending_.size()) {
            // Sound decoded before a failure is given first; the failure
            // comes with the next read.
            try {
                if (!decode_more()) break;
            } catch (const AudioFileError&) {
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
