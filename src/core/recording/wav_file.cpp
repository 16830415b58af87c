/*
 * Makes a WAV file in memory. libsndfile calls the five functions below in place of file access,
 * and they act on a MemoryFile, a string with a position shared by reads, writes and seeks.
 * wav_bytes writes all samples through them and returns the string.
 */
#include "core/recording/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace orvelune {

namespace {

// libsndfile writing into a string.
struct MemoryFile {
    std::string bytes;
    sf_count_t at = 0;
};

sf_count_t memory_length(void* data) {
    return sf_count_t(static_cast<MemoryFile*>(data)->bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    const sf_count_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? sf_count_t(file->bytes.size()) : 0;
    // A position before the start becomes 0; one past the end is let through.
    file->at = std::max<sf_count_t>(0, base + offset);
    return file->at;
}

sf_count_t memory_read(void* out, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    // Held at 0 for a position past the end.
    const sf_count_t available = std::max<sf_count_t>(0, sf_count_t(file->bytes.size()) - file->at);
    const sf_count_t got = std::min(count, available);
    std::memcpy(out, file->bytes.data() + file->at, size_t(got));
    file->at += got;
    return got;
}

sf_count_t memory_write(const void* in, sf_count_t count, void* data) {
    auto* file = static_cast<MemoryFile*>(data);
    // Grows only when the write passes the end, so a header rewritten at the start leaves the
    // samples after it in place.
    if (size_t(file->at + count) > file->bytes.size()) file->bytes.resize(size_t(file->at + count));
    std::memcpy(file->bytes.data() + file->at, in, size_t(count));
    file->at += count;
    return count;
}

sf_count_t memory_tell(void* data) {
    return static_cast<MemoryFile*>(data)->at;
}

}  // namespace

std::string wav_bytes(const std::vector<int16_t>& samples, int sample_rate) {
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    MemoryFile memory;
    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) throw std::runtime_error(std::string("cannot make a WAV file: ") + sf_strerror(nullptr));
    const sf_count_t written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    // Closed before the bytes are used, as libsndfile brings the header's lengths up to date on
    // closing, and before the check, so that a short write leaves nothing open.
    const int closed = sf_close(file);
    if (written != sf_count_t(samples.size()) || closed != 0) throw std::runtime_error("cannot make a WAV file");
    return memory.bytes;
}

}  // namespace orvelune
