#include "core/decoding/sndfile_decoder.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/decoding/audio_file_reader.h"
#include "core/decoding/declared_length.h"
#include "core/decoding/frame_header.h"
#include "core/detection/config.h"

namespace orvelune {

namespace {

std::string format_name(int format) {
    const auto name_of = [](int value, int command) {
        SF_FORMAT_INFO info{};
        info.format = value;
        return sf_command(nullptr, command, &info, sizeof info) == 0 && info.name ? std::string(info.name)
                                                                                  : std::string();
    };
    std::string name = name_of(format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    const std::string encoding = name_of(format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
    if (name.empty()) name = "unknown format";
    return encoding.empty() ? name : name + ", " + encoding;
}

}  // namespace

// The file as libsndfile reads it, through a buffer: it asks for a few bytes
// at a time (an MP3 frame's header, a FLAC frame), each of which would
// otherwise be a system call. Reads go by position (pread), so the
// descriptor's own offset is nobody's business here; reads as long as the
// buffer go straight to their destination.
struct SndfileDecoder::BufferedReads {
    static constexpr sf_count_t BUFFER_BYTES = 1 << 16;

    int fd;
    sf_count_t position = 0;
    sf_count_t buffered_at = 0;  // where the buffer's bytes start in the file
    sf_count_t buffered = 0;
    int error = 0;  // errno of a read that failed
    std::unique_ptr<char[]> buffer = std::make_unique<char[]>(size_t(BUFFER_BYTES));

    explicit BufferedReads(int file) : fd(file) {}

    // The file's size now (it may grow or shrink while it is read); -1 when
    // it can't be told.
    sf_count_t size() const {
        struct stat status {};
        return fstat(fd, &status) == 0 ? sf_count_t(status.st_size) : -1;
    }

    // Up to `count` bytes at `at`; fewer at the end of the file or on an
    // error, which is kept.
    sf_count_t read_at(char* out, sf_count_t count, sf_count_t at) {
        sf_count_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd, out + done, size_t(count - done), at + done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            done += got;
        }
        return done;
    }

    sf_count_t read(void* destination, sf_count_t count) {
        char* out = static_cast<char*>(destination);
        sf_count_t done = 0;
        while (done < count) {
            if (position >= buffered_at && position < buffered_at + buffered) {
                const sf_count_t take = std::min(count - done, buffered_at + buffered - position);
                std::memcpy(out + done, buffer.get() + (position - buffered_at), size_t(take));
                done += take;
                position += take;
                continue;
            }
            if (count - done >= BUFFER_BYTES) {
                const sf_count_t got = read_at(out + done, count - done, position);
                done += got;
                position += got;
                break;
            }
            buffered_at = position;
            buffered = read_at(buffer.get(), BUFFER_BYTES, position);
            if (buffered == 0) break;
        }
        return done;
    }

    static SF_VIRTUAL_IO callbacks() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return static_cast<BufferedReads*>(self)->size(); };
        io.seek = [](sf_count_t offset, int whence, void* self) -> sf_count_t {
            auto& reads = *static_cast<BufferedReads*>(self);
            sf_count_t from = 0;
            if (whence == SEEK_CUR) from = reads.position;
            if (whence == SEEK_END) from = reads.size();
            if (from < 0) return -1;
            if (offset < 0 ? from + offset < 0 : offset > INT64_MAX - from) return -1;
            reads.position = from + offset;
            return reads.position;
        };
        io.read = [](void* out, sf_count_t count, void* self) -> sf_count_t {
            return count > 0 ? static_cast<BufferedReads*>(self)->read(out, count) : 0;
        };
        io.tell = [](void* self) -> sf_count_t { return static_cast<BufferedReads*>(self)->position; };
        return io;
    }
};

SndfileDecoder::SndfileDecoder() = default;

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(int fd, std::string& why) {
    std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder);
    decoder->reads_ = std::make_unique<BufferedReads>(fd);
    SF_VIRTUAL_IO io = BufferedReads::callbacks();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, decoder->reads_.get());
    if (!file) {
        why = sf_strerror(nullptr);
        return nullptr;
    }
    decoder->file_ = file;
    decoder->format_ = format_name(info.format);
    decoder->sample_rate_ = info.samplerate;
    decoder->channels_ = info.channels;
    // libsndfile takes a WAV's or AIFF's length from what the file holds;
    // the header tells what it should hold.
    decoder->declared_frames_ = orvelune::declared_frames(fd);
    if (!decoder->declared_frames_ && info.seekable) decoder->declared_frames_ = std::max<sf_count_t>(info.frames, 0);
    decoder->declared_exactly_ = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    // An MPEG stream tells no length of its own but by a frame count some
    // encoders write: a cut download is known by its last frame.
    if (!decoder->declared_exactly_) decoder->damage_.cut_short = mpeg_audio_cut_short(fd);
    // Measured by the size of a stream that was cut, the length is nobody's.
    if (decoder->damage_.cut_short) decoder->declared_frames_.reset();
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    decoder->through_ffmpeg_ =
        container == SF_FORMAT_OGG && (encoding == SF_FORMAT_VORBIS || encoding == SF_FORMAT_OPUS);
    decoder->stored_as_read_ =
        info.channels == 1 && info.samplerate == SAMPLE_RATE && (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    return decoder;
}

SndfileDecoder::~SndfileDecoder() {
    if (file_) sf_close(file_);
}

int64_t SndfileDecoder::read(double* interleaved, int64_t frames) {
    const sf_count_t got = sf_readf_double(file_, interleaved, frames);
    fail_if_unread(got);
    return got;
}

int64_t SndfileDecoder::read_stored(int16_t* samples, int64_t count) {
    const sf_count_t got = sf_read_short(file_, samples, count);
    fail_if_unread(got);
    return got;
}

void SndfileDecoder::fail_if_unread(int64_t got) const {
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR)) throw AudioFileError(sf_strerror(file_));
    if (got == 0 && reads_->error != 0) throw AudioFileError(std::strerror(reads_->error));
}

}  // namespace orvelune
