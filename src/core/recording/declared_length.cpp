/*
 * Finds a recording's length from its header alone, without decoding. The start of the file is
 * read once, the tags in its first twelve bytes choose a parser, and that parser hops from chunk
 * to chunk within the bytes read. WAV numbers are little-endian and give the frames by division;
 * AIFF numbers are big-endian and state the frames outright.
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

uint32_t little_endian(const unsigned char* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t big_endian(const unsigned char* at) {
    return uint32_t(at[3]) | uint32_t(at[2]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[0]) << 24;
}

bool known(uint32_t length) {
    return length > 0 && length < UNKNOWN_FROM;
}

std::optional<int64_t> wav_frames(const std::vector<unsigned char>& header) {
    uint32_t block_align = 0;
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = little_endian(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && at + 8 + 14 <= header.size()) {
            block_align = uint32_t(chunk[8 + 12]) | uint32_t(chunk[8 + 13]) << 8;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The division needs the block size, so a data chunk ahead of "fmt " gives no length.
            // With 4-byte blocks, 176400 bytes make 44100 frames.
            if (block_align == 0 || !known(size)) return std::nullopt;
            return int64_t(size / block_align);
        }
        // An odd-sized body is followed by a pad byte the size leaves out: a size of 5 moves on 14
        // bytes, head included.
        at += 8 + size_t(size) + (size & 1);
    }
    return std::nullopt;
}

std::optional<int64_t> aiff_frames(const std::vector<unsigned char>& header) {
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = big_endian(chunk + 4);
        if (std::memcmp(chunk, "COMM", 4) == 0 && at + 8 + 6 <= header.size()) {
            // The frame count sits behind the two bytes of the channel count.
            const uint32_t frames = big_endian(chunk + 8 + 2);
            return known(frames) ? std::optional<int64_t>(frames) : std::nullopt;
        }
        at += 8 + size_t(size) + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<int64_t> declared_frames(int fd) {
    std::vector<unsigned char> header(HEADER_BYTES);
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    // A failed read (-1) stops here too, before the tags up to byte 12 are compared.
    if (got < 12) return std::nullopt;
    header.resize(size_t(got));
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
