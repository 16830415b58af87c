#include "core/decoding/sndfile_decoder.h"

#include <fcntl.h>
#include <sndfile.h>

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

std::unique_ptr<SndfileDecoder> SndfileDecoder::open(int fd, std::string& why) {
    // libsndfile gets a descriptor of its own: it may close what it was
    // given even when it does not take the file.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) throw AudioFileError(std::strerror(errno));
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(own, SFM_READ, &info, SF_TRUE);
    if (!file) {
        why = sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<SndfileDecoder> decoder(new SndfileDecoder(file));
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
    sf_close(file_);
}

int64_t SndfileDecoder::read(double* interleaved, int64_t frames) {
    const sf_count_t got = sf_readf_double(file_, interleaved, frames);
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR)) throw AudioFileError(sf_strerror(file_));
    return got;
}

int64_t SndfileDecoder::read_stored(int16_t* samples, int64_t count) {
    const sf_count_t got = sf_read_short(file_, samples, count);
    if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR)) throw AudioFileError(sf_strerror(file_));
    return got;
}

}  // namespace orvelune
