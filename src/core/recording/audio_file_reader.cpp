/*
 * Decodes a recording through libsndfile into 16-bit mono samples at SAMPLE_RATE. The constructor
 * opens a descriptor, checks the declared channels and rate, and picks one of two paths. Sound
 * already in the target form is read straight into the caller's buffer; the rest goes through
 * fill(), which decodes a piece, mixes it to mono, converts its rate if needed and leaves rounded
 * samples in pending_. read() drains pending_ before it asks for another piece, so the caller's
 * counts need not match the pieces.
 */
#include "core/recording/audio_file_reader.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/detection/config.h"
#include "core/recording/sample_rate_converter.h"

namespace orvelune {

namespace {

// Samples per piece over all channels together, so a stereo file is decoded 32768 frames at a
// time.
constexpr size_t CHUNK_SAMPLES = 1 << 16;

std::string format_name(int format) {
    const auto name_of = [](int value, int command) {
        SF_FORMAT_INFO info{};
        info.format = value;
        return sf_command(nullptr, command, &info, sizeof info) == 0 && info.name ? std::string(info.name)
                                                                                  : std::string();
    };
    // The container and the encoding share one integer, so each is masked out and looked up on its
    // own; an encoding without a name is left off.
    std::string name = name_of(format & SF_FORMAT_TYPEMASK, SFC_GET_FORMAT_INFO);
    const std::string encoding = name_of(format & SF_FORMAT_SUBMASK, SFC_GET_FORMAT_INFO);
    if (name.empty()) name = "unknown format";
    return encoding.empty() ? name : name + ", " + encoding;
}

int16_t to_sample(double value) {
    // Rounds before clipping: a full-scale 1.0 arrives as 32768 and becomes 32767, where a bare
    // cast would be out of range.
    return static_cast<int16_t>(std::clamp(std::nearbyint(value), -32768.0, 32767.0));
}

// Opens without waiting: a FIFO of that name would otherwise hold the open
// until a writer came.
int open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw AudioFileError(std::strerror(errno));
    // Zeroed so that S_ISDIR below is false, not read from garbage, when fstat itself fails.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const bool directory = S_ISDIR(status.st_mode);
        ::close(fd);
        throw AudioFileError(directory ? "it is a directory" : "it is not a regular file");
    }
    if (status.st_size == 0) {
        ::close(fd);
        throw AudioFileError("the file is empty");
    }
    // The flag was only needed for the open; reads from here on block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Standard input as it is, a pipe too, on a descriptor of its own that
// closing the file closes.
int open_standard_input() {
    const int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw AudioFileError(std::strerror(errno));
    return fd;
}

}  // namespace

AudioFileReader::AudioFileReader(const std::string& path) {
    const int fd = path == "-" ? open_standard_input() : open_regular_file(path);
    SF_INFO sf_info{};
    // SF_TRUE hands the descriptor over: sf_close() closes it too, so nothing here closes fd.
    file_ = sf_open_fd(fd, SFM_READ, &sf_info, SF_TRUE);
    if (!file_) throw AudioFileError(sf_strerror(nullptr));
    try {
        if (sf_info.channels < 1 || sf_info.channels > MAX_CHANNELS) {
            throw AudioFileError("it declares " + std::to_string(sf_info.channels) + " channels");
        }
        if (sf_info.samplerate < MIN_SAMPLE_RATE || sf_info.samplerate > MAX_SAMPLE_RATE) {
            throw AudioFileError("it declares a sample rate of " + std::to_string(sf_info.samplerate) + " Hz");
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the file is closed here.
        sf_close(file_);
        throw;
    }
    info_.format = format_name(sf_info.format);
    info_.sample_rate = sf_info.samplerate;
    info_.channels = sf_info.channels;
    // Without seeking the declared length is not relied on: frames starts at 0 and count_read()
    // adds to it as pieces arrive.
    info_.length_known = sf_info.seekable != 0;
    info_.frames = info_.length_known ? std::max<sf_count_t>(sf_info.frames, 0) : 0;
    info_.duration_s = double(info_.frames) / double(info_.sample_rate);

    // All three must hold, since this path neither mixes, converts nor rounds.
    as_stored_ = sf_info.channels == 1 && sf_info.samplerate == SAMPLE_RATE &&
                 (sf_info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (sf_info.samplerate != SAMPLE_RATE) {
        converter_ = std::make_unique<SampleRateConverter>(sf_info.samplerate, SAMPLE_RATE);
    }
}

AudioFileReader::~AudioFileReader() {
    sf_close(file_);
}

size_t AudioFileReader::read(int16_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        // Refills only once everything pending is handed out. On the as-stored path pending_ stays
        // empty, so each round reads directly into `out`.
        if (pending_at_ == pending_.size()) {
            pending_.clear();
            pending_at_ = 0;
            if (as_stored_) {
                const sf_count_t got = sf_read_short(file_, out + done, sf_count_t(count - done));
                if (got <= 0) {
                    // A count of 0 means either the end or a failure; only the error state tells
                    // them apart.
                    if (sf_error(file_) != SF_ERR_NO_ERROR) throw AudioFileError(sf_strerror(file_));
                    break;
                }
                done += size_t(got);
                count_read(got);
                continue;
            }
            if (!fill()) break;
        }
        // With 1000 samples wanted and 300 pending, this takes 300 and the next round refills for
        // the other 700.
        const size_t take = std::min(count - done, pending_.size() - pending_at_);
        std::copy_n(pending_.begin() + long(pending_at_), take, out + done);
        pending_at_ += take;
        done += take;
    }
    return done;
}

// Counts frames at the file's own rate, before any conversion, so that dividing by its sample rate
// gives seconds.
void AudioFileReader::count_read(int64_t frames) {
    if (info_.length_known) return;
    info_.frames += frames;
    info_.duration_s = double(info_.frames) / double(info_.sample_rate);
}

// Returns true with at least one sample in pending_, or false once the sound is over. It relies on
// read() having emptied pending_, which it overwrites.
bool AudioFileReader::fill() {
    const size_t channels = size_t(info_.channels);
    const size_t frames = std::max<size_t>(CHUNK_SAMPLES / channels, 64);
    // A piece may yield no output while the converter holds samples back, so this goes on until
    // something comes out or the input ends. ended_ also keeps later calls from finishing the
    // converter twice.
    while (!ended_) {
        interleaved_.resize(frames * channels);
        const sf_count_t got = sf_readf_double(file_, interleaved_.data(), sf_count_t(frames));
        if (got < 0 || (got == 0 && sf_error(file_) != SF_ERR_NO_ERROR)) throw AudioFileError(sf_strerror(file_));
        ended_ = got == 0;
        count_read(got);

        // libsndfile gives integer formats scaled to -1 .. 1; 32768 brings
        // 16-bit samples back to their stored values exactly.
        mono_.resize(size_t(got));
        for (size_t frame = 0; frame < size_t(got); ++frame) {
            const double* sample = &interleaved_[frame * channels];
            double sum = 0.0;
            for (size_t channel = 0; channel < channels; ++channel) sum += sample[channel];
            mono_[frame] = sum / double(channels) * 32768.0;
        }

        const std::vector<double>* ready = &mono_;
        if (converter_) {
            converted_.clear();
            if (ended_) {
                // The empty read that marks the end is the one chance to fetch what the converter
                // still holds; without it the last samples would be lost.
                converter_->finish(converted_);
            } else {
                converter_->process(mono_.data(), mono_.size(), converted_);
            }
            ready = &converted_;
        }
        pending_.resize(ready->size());
        std::transform(ready->begin(), ready->end(), pending_.begin(), to_sample);
        if (!pending_.empty()) return true;
    }
    return false;
}

}  // namespace orvelune
