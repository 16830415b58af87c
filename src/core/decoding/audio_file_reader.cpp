/*
 * Turns a recording, named by path or given on standard input, into 16-bit mono samples at the
 * program's rate. The constructor opens a descriptor, picks a decoder and checks what it declares.
 * read() then hands out samples from pending_, which fill() refills by decoding, mixing and, for
 * other rates, converting; sound the decoder already has in its final form goes straight into the
 * caller's buffer. Both ways pass through decoded(), which counts frames and meets failures, and
 * sound_ended() settles the length and the warning once. The decoder works on the descriptor, so
 * it is let go before that is closed.
 */
#include "core/decoding/audio_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decoding/declared_length.h"
#include "core/decoding/decoding_process.h"
#include "core/decoding/mono_mix.h"
#include "core/decoding/sample_rate_converter.h"
#include "core/decoding/sndfile_decoder.h"
#include "core/detection/config.h"
#include "core/util/fd_io.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

constexpr size_t CHUNK_SAMPLES = 1 << 16;

// Opens without waiting: a FIFO of that name would otherwise hold the open
// until a writer came.
int open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw AudioFileError(std::strerror(errno));
    struct stat status {};
    // Opening a directory for reading succeeds, so it is caught here and not by the open above.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool directory = S_ISDIR(status.st_mode);
        ::close(fd);
        throw AudioFileError(directory ? "it is a directory" : "it is not a regular file");
    }
    if (status.st_size == 0) {
        ::close(fd);
        throw AudioFileError("the file is empty");
    }
    // Only the open had to be free of waiting. The other flags are read back first so that they
    // stay set.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Standard input on a descriptor of its own that closing the file closes. A
// file is read as it is; a pipe is first copied into an unnamed temporary
// file, since most formats are read with seeks. Memory stays the same
// however long the sound: only the disk bounds it.
int open_standard_input() {
    if (isatty(STDIN_FILENO)) {
        throw AudioFileError("standard input is a terminal: pipe a recording into it, or name a file");
    }
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode)) {
        // A descriptor of its own lets the destructor close it and leave standard input open. The
        // two share one file offset, so reading moves both.
        const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) throw AudioFileError(std::strerror(errno));
        return fd;
    }
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Not every filesystem supports O_TMPFILE. The fallback makes a named file and removes the
    // name at once; the data lives on until the descriptor is closed.
    if (fd < 0) {
        std::string name = dir + "/orvelune-stdin-XXXXXX";
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) unlink(name.c_str());
    }
    // Does not return. The error comes in as a value, taken before the close, which could change
    // errno.
    const auto fail = [&fd](const char* what, int error) {
        if (fd >= 0) ::close(fd);
        throw AudioFileError(std::string(what) + std::strerror(error));
    };
    if (fd < 0) fail("standard input cannot be kept in a temporary file: ", errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("standard input: ", errno);
        if (got == 0) break;
        if (const int error = write_all(fd, buffer.data(), size_t(got))) {
            fail("standard input cannot be kept in a temporary file: ", error);
        }
    }
    // The copying left the offset at the end of the file, while decoding starts at its beginning.
    if (lseek(fd, 0, SEEK_SET) != 0) fail("standard input: ", errno);
    if (fstat(fd, &status) == 0 && status.st_size == 0) {
        ::close(fd);
        throw AudioFileError("standard input is empty");
    }
    return fd;
}

// Gives 0 when the size cannot be had; the constructor then drops any declared length above 0.
int64_t file_bytes(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? int64_t(status.st_size) : 0;
}

}  // namespace

AudioFileReader::AudioFileReader(const std::string& path, const std::atomic<bool>* cancel) {
    fd_ = path == "-" ? open_standard_input() : open_regular_file(path);
    std::optional<int64_t> declared;
    try {
        // Samples stored as they are are read here; anything compressed is
        // decoded apart, so that a fault in a decoding library costs this
        // file alone.
        if (holds_plain_samples(fd_)) {
            std::string why;
            // When this gives no decoder, the reason in `why` is dropped and the decoding process
            // gets the file instead.
            decoder_ = SndfileDecoder::open(fd_, why);
        }
        if (!decoder_) decoder_ = open_in_decoding_process(fd_, path == "-" ? std::string() : path, cancel);
        info_.format = decoder_->format();
        declared = decoder_->declared_frames();
        declared_exactly_ = decoder_->declared_exactly();
        const int channels = decoder_->channels();
        const int rate = decoder_->sample_rate();
        // Both limits are checked before anything is divided by the channels or the rate, here and
        // in fill().
        if (channels < 1 || channels > MAX_CHANNELS) {
            throw AudioFileError("it declares " + std::to_string(channels) + " channels");
        }
        if (rate < MIN_SAMPLE_RATE || rate > MAX_SAMPLE_RATE) {
            throw AudioFileError("it declares a sample rate of " + std::to_string(rate) + " Hz");
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the decoder and the
        // descriptor are released here, in the same order.
        decoder_.reset();
        ::close(fd_);
        throw;
    }
    info_.sample_rate = decoder_->sample_rate();
    info_.channels = decoder_->channels();
    // Even a very low bit rate takes a hundred bytes a second, or a byte
    // for 16 samples at the lowest rates.
    const double least_bytes_per_second = std::min(100.0, info_.sample_rate / 16.0);
    // At 44,100 Hz the least is 100 bytes a second, so a file of 1,000,000 bytes can hold 10,000 s
    // at most and a longer declaration is dropped. Below 1,600 Hz the other bound applies: 50
    // bytes a second at 800 Hz.
    if (declared && double(*declared) / info_.sample_rate > double(file_bytes(fd_)) / least_bytes_per_second) {
        declared.reset();
        declared_beyond_file_ = true;
    }
    declared_frames_ = declared;
    info_.frames = declared.value_or(0);
    info_.duration_s = double(info_.frames) / double(info_.sample_rate);

    as_stored_ = decoder_->stored_as_read();
    if (info_.sample_rate != SAMPLE_RATE) {
        converter_ = std::make_unique<SampleRateConverter>(info_.sample_rate, SAMPLE_RATE);
    }
}

AudioFileReader::~AudioFileReader() {
    decoder_.reset();
    ::close(fd_);
}

// The target must have room for `frames` frames before the call: read() points stored_ into the
// caller's buffer, fill() sizes interleaved_.
int64_t AudioFileReader::decoded(int64_t frames) {
    if (ended_) return 0;
    int64_t got = 0;
    try {
        got = as_stored_ ? decoder_->read_stored(stored_, frames) : decoder_->read(interleaved_.data(), frames);
    } catch (const DecoderFailure& failure) {
        // This handler has to stand before the one for AudioFileError, its base class, or the
        // failure's own reason would never reach the warning.
        if (frames_read_ == 0) throw;
        sound_ended(true, failure.what());
        return 0;
    } catch (const AudioFileError&) {
        // A file cut short often ends in the middle of a block: the sound
        // ends there, unless none has come.
        if (frames_read_ == 0) throw;
        sound_ended(true);
        return 0;
    }
    frames_read_ += got;
    // Sets ended_, so that later calls return 0 without asking the decoder again.
    if (got == 0) sound_ended(false);
    return got;
}

size_t AudioFileReader::read(int16_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        if (pending_at_ == pending_.size()) {
            pending_.clear();
            pending_at_ = 0;
            if (as_stored_) {
                stored_ = out + done;
                // The decoder may give less than was asked for, so the loop goes on until the
                // buffer is full or the sound is over.
                const int64_t got = decoded(int64_t(count - done));
                if (got == 0) break;
                done += size_t(got);
                continue;
            }
            if (!fill()) break;
        }
        const size_t take = std::min(count - done, pending_.size() - pending_at_);
        std::copy_n(pending_.begin() + long(pending_at_), take, out + done);
        // What the caller had no room for waits for the next call: with 1,000 samples pending and
        // 300 wanted, the next read starts at sample 300.
        pending_at_ += take;
        done += take;
    }
    return done;
}

void AudioFileReader::sound_ended(bool failed, const std::string& reason) {
    // The first ending counts. A second pass would append the damage to the warning again.
    if (ended_) return;
    ended_ = true;
    info_.frames = frames_read_;
    info_.duration_s = double(frames_read_) / double(info_.sample_rate);
    // Decoders differ on a compressed file's padding by a few hundredths of
    // a second; a length measured by bit rate is off by a fraction of a
    // percent.
    int64_t tolerance = info_.sample_rate / 10;
    // For an estimated length the margin grows to 2 percent: 100 s at 44,100 Hz may fall short by
    // 88,200 frames instead of 4,410.
    if (!declared_exactly_ && declared_frames_) tolerance = std::max(tolerance, *declared_frames_ / 50);
    const std::string read = clock_text(info_.duration_s);
    const std::string of_declared =
        declared_frames_ ? " of " + clock_text(double(*declared_frames_) / double(info_.sample_rate)) : std::string();
    const DecodingDamage damage = decoder_->damage();
    // The most telling reason wins: the decoder's own failure, then a shortfall against the
    // declared length, then signs of a cut with no length to compare. With exactly 441,000 frames
    // declared at 44,100 Hz, 436,000 read is 5,000 short, over the margin of 4,410, and so
    // truncated.
    if (failed && !reason.empty()) {
        info_.warning = reason + ": " + read + of_declared + " could be read";
    } else if (declared_frames_ && *declared_frames_ > frames_read_ + tolerance) {
        info_.warning = "truncated: " + read + of_declared + " could be read";
    } else if (declared_beyond_file_ || failed || damage.cut_short) {
        info_.warning = "truncated: " + read + " could be read";
    }
    if (damage.packets > 0) {
        info_.warning += (info_.warning.empty() ? "damaged: " : "; damaged: ") + std::to_string(damage.packets) +
                         (damage.packets == 1 ? " packet could not be decoded, at "
                                              : " packets could not be decoded, the first at ") +
                         clock_text(damage.first_s);
    }
    const int64_t not_numbers = not_numbers_ + decoder_->not_numbers();
    if (not_numbers > 0) {
        info_.warning += (info_.warning.empty() ? "" : "; ") + std::to_string(not_numbers) +
                         (not_numbers == 1 ? " sample was not a number" : " samples were not numbers") +
                         " and count as silence";
    }
}

// Returns true only with samples in pending_. One round may yield none, since the converter can
// hold back its first input, so it decodes on until some come or the sound is over.
bool AudioFileReader::fill() {
    const size_t channels = size_t(info_.channels);
    // The chunk counts samples across the channels, which keeps the buffer's size about the same:
    // 32,768 frames in stereo, 257 with 255 channels.
    const size_t frames = std::max<size_t>(CHUNK_SAMPLES / channels, 64);
    while (!ended_) {
        interleaved_.resize(frames * channels);
        const int64_t got = decoded(int64_t(frames));

        if (!converter_) {
            pending_.resize(size_t(got));
            mix_to_mono(interleaved_.data(), size_t(got), channels, pending_.data(), not_numbers_);
        } else {
            mono_.resize(size_t(got));
            // The mean stays a double here, so that rounding to 16 bits happens once, after the
            // conversion.
            mix_to_mono(
                interleaved_.data(), size_t(got), channels, mono_.data(), [](double value) { return value; },
                not_numbers_);
            converted_.clear();
            // The round in which the sound ends has no frames of its own, so nothing is lost by
            // calling finish() in place of process(). It brings out the tail the converter still
            // holds.
            if (ended_) {
                converter_->finish(converted_);
            } else {
                converter_->process(mono_.data(), mono_.size(), converted_);
            }
            pending_.resize(converted_.size());
            std::transform(converted_.begin(), converted_.end(), pending_.begin(), to_sample);
        }
        if (!pending_.empty()) return true;
    }
    return false;
}

}  // namespace orvelune
