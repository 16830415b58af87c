/*
 * Answers two questions from the first bytes of a WAV or AIFF/AIFC file: how many frames it
 * declares, and whether its samples are stored in a plain encoding. Both entry points read the
 * header afresh, recognise the container by its first 12 bytes and pass it to a function that
 * walks the chunks. A chunk that lies beyond the bytes read counts as absent, which gives no
 * length or a false.
 */
#include "core/recording/declared_length.h"

#include <unistd.h>

#include <cstring>
#include <vector>

namespace orvelune {

namespace {

constexpr size_t HEADER_BYTES = 1 << 16;
// sox writes 0x7FFFF000 into a WAV on a pipe, others 0xFFFFFFFF.
constexpr uint32_t UNKNOWN_FROM = 0x7FFF0000;

// Assembled byte by byte, so neither alignment nor the processor's byte order matters: 44 AC 00 00
// gives 44100.
uint32_t little_endian(const unsigned char* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t big_endian(const unsigned char* at) {
    return uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[0]) << 24;
}

// Zero is refused along with the huge placeholders, as a writer that never returned to fill in the
// length may leave it.
bool known(uint32_t length) {
    return length > 0 && length < UNKNOWN_FROM;
}

// Divides the size of the data chunk by the bytes per frame: 176400 bytes at 4 per frame are 44100
// frames.
std::optional<int64_t> wav_frames(const std::vector<unsigned char>& header) {
    uint32_t block_align = 0;
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = little_endian(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 14 <= header.size()) {
            block_align = uint32_t(chunk[8 + 12]) | uint32_t(chunk[8 + 13]) << 8;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The format chunk has to come before the data; this also keeps the division below
            // from a zero divisor.
            if (block_align == 0 || !known(size)) return std::nullopt;
            return int64_t(size / block_align);
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by
        // 8 + 5 + 1 = 14. The step is at least 8, so a size of 0 cannot stall the walk.
        at += 8 + size_t(size) + (size & 1);
    }
    return std::nullopt;
}

std::optional<int64_t> aiff_frames(const std::vector<unsigned char>& header) {
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = big_endian(chunk + 4);
        if (std::memcmp(chunk, "COMM", 4) == 0 && at + 8 + 6 <= header.size()) {
            // AIFF states its frame count outright, after the two bytes of the channel count, so
            // no division is needed.
            const uint32_t frames = big_endian(chunk + 8 + 2);
            return known(frames) ? std::optional<int64_t>(frames) : std::nullopt;
        }
        at += 8 + size_t(size) + (size & 1);
    }
    return std::nullopt;
}

// The format tag of a WAV's "fmt " chunk: PCM (1) or IEEE float (3), or
// either as the extensible format's subformat.
bool wav_plain(const std::vector<unsigned char>& header) {
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = little_endian(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 2 <= header.size()) {
            uint32_t tag = uint32_t(chunk[8]) | uint32_t(chunk[9]) << 8;
            // The subformat starts 24 bytes into the chunk and its first two bytes hold the real
            // tag. If the header ends before it, the tag stays 0xFFFE and the answer is false.
            if (tag == 0xFFFE && at + 8 + 26 <= header.size())
                tag = uint32_t(chunk[8 + 24]) | uint32_t(chunk[8 + 25]) << 8;
            return tag == 1 || tag == 3;
        }
        at += 8 + size_t(size) + (size & 1);
    }
    return false;
}

// An AIFC's compression type: none, little-endian, or floats.
bool aifc_plain(const std::vector<unsigned char>& header) {
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = big_endian(chunk + 4);
        // The compression type follows channels (2), frames (4), sample size (2) and an 80-bit
        // rate (10), hence offset 18.
        if (std::memcmp(chunk, "COMM", 4) == 0 && at + 8 + 22 <= header.size()) {
            for (const char* plain : {"NONE", "sowt", "fl32", "FL32", "fl64", "FL64"}) {
                if (std::memcmp(chunk + 8 + 18, plain, 4) == 0) return true;
            }
            return false;
        }
        at += 8 + size_t(size) + (size & 1);
    }
    return false;
}

std::vector<unsigned char> header_of(int fd) {
    std::vector<unsigned char> header(HEADER_BYTES);
    // pread() leaves the descriptor's position alone, so a later reader still starts where it
    // would have. On a pipe it fails, and the empty header makes both callers give up.
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    header.resize(got > 0 ? size_t(got) : 0);
    return header;
}

}  // namespace

bool holds_plain_samples(int fd) {
    const std::vector<unsigned char> header = header_of(fd);
    if (header.size() < 12) return false;
    if (std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0) {
        return wav_plain(header);
    }
    // Plain AIFF has no compression field, so its form type alone settles it.
    if (std::memcmp(header.data(), "FORM", 4) == 0 && std::memcmp(header.data() + 8, "AIFF", 4) == 0) return true;
    if (std::memcmp(header.data(), "FORM", 4) == 0 && std::memcmp(header.data() + 8, "AIFC", 4) == 0) {
        return aifc_plain(header);
    }
    return false;
}

std::optional<int64_t> declared_frames(int fd) {
    const std::vector<unsigned char> header = header_of(fd);
    if (header.size() < 12) return std::nullopt;
    if (std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0) {
        return wav_frames(header);
    }
    if (std::memcmp(header.data(), "FORM", 4) == 0 &&
        (std::memcmp(header.data() + 8, "AIFF", 4) == 0 || std::memcmp(header.data() + 8, "AIFC", 4) == 0)) {
        return aiff_frames(header);
    }
    return std::nullopt;
}

}  // namespace orvelune
