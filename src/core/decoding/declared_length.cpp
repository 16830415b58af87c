/*
 * Answers two questions from a WAV or AIFF header: whether the samples are stored plainly, and how
 * many frames are declared. Each call reads the start of the file afresh, tells the form by the
 * first 12 bytes and walks the chunks from there. Sizes in the file are only its word, so bounds
 * are checked before a field is read, and a header that falls short gives false or no length.
 */
#include "core/decoding/declared_length.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/util/byte_order.h"

namespace orvelune {

namespace {

// A chunk that begins beyond these 64 KiB counts as absent, for instance sound data behind very
// long metadata.
constexpr size_t HEADER_BYTES = 1 << 16;
// sox writes 0x7FFFF000 into a WAV on a pipe, others 0xFFFFFFFF.
constexpr uint32_t UNKNOWN_FROM = 0x7FFF0000;

// Applied to a count of bytes in WAV but of frames in AIFF.
bool known(uint32_t length) {
    return length > 0 && length < UNKNOWN_FROM;
}

enum class Form { wav, aiff, aifc, other };

Form form_of(const std::vector<unsigned char>& header) {
    if (header.size() < 12) return Form::other;
    if (std::memcmp(header.data(), "RIFF", 4) == 0 && std::memcmp(header.data() + 8, "WAVE", 4) == 0) return Form::wav;
    if (std::memcmp(header.data(), "FORM", 4) != 0) return Form::other;
    if (std::memcmp(header.data() + 8, "AIFF", 4) == 0) return Form::aiff;
    if (std::memcmp(header.data() + 8, "AIFC", 4) == 0) return Form::aifc;
    return Form::other;
}

// Only the chunk's 8-byte head is sure to lie within the header. `at` may equal the header's size,
// so callers check before they read the data.
struct Chunk {
    size_t at;      // where its data begins in the header
    uint32_t size;  // of its data, as the file states it
};

// The first chunk named `id` after the form's 12 bytes; sizes are big-endian
// in AIFF, little-endian in WAV.
std::optional<Chunk> find_chunk(const std::vector<unsigned char>& header, const char* id, Form form) {
    for (size_t at = 12; at + 8 <= header.size();) {
        const unsigned char* chunk = header.data() + at;
        const uint32_t size = form == Form::wav ? little_endian_32(chunk + 4) : big_endian_32(chunk + 4);
        if (std::memcmp(chunk, id, 4) == 0) return Chunk{at + 8, size};
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes. Each
        // step is at least 8, so the walk ends.
        at += 8 + size_t(size) + (size & 1);
    }
    return std::nullopt;
}

std::optional<int64_t> wav_frames(const std::vector<unsigned char>& header) {
    const std::optional<Chunk> format = find_chunk(header, "fmt ", Form::wav);
    const std::optional<Chunk> data = find_chunk(header, "data", Form::wav);
    if (!format || !data || data->at < format->at || format->at + 14 > header.size()) return std::nullopt;
    const uint32_t block_align = little_endian_16(header.data() + format->at + 12);
    if (block_align == 0 || !known(data->size)) return std::nullopt;
    // 176,400 bytes in blocks of 4 make 44,100 frames; the division drops an incomplete last
    // block.
    return int64_t(data->size / block_align);
}

std::optional<int64_t> aiff_frames(const std::vector<unsigned char>& header) {
    // Serves AIFC too: both are big-endian and their COMM chunks begin alike, with two bytes of
    // channels before the frame count.
    const std::optional<Chunk> common = find_chunk(header, "COMM", Form::aiff);
    if (!common || common->at + 6 > header.size()) return std::nullopt;
    const uint32_t frames = big_endian_32(header.data() + common->at + 2);
    return known(frames) ? std::optional<int64_t>(frames) : std::nullopt;
}

// The format tag of a WAV's "fmt " chunk: PCM (1) or IEEE float (3), or
// either as the extensible format's subformat.
bool wav_plain(const std::vector<unsigned char>& header) {
    const std::optional<Chunk> format = find_chunk(header, "fmt ", Form::wav);
    if (!format || format->at + 2 > header.size()) return false;
    uint32_t tag = little_endian_16(header.data() + format->at);
    // The extensible format keeps the real tag in the first two bytes of its subformat, 24 bytes
    // in. If the header ends before that, the tag stays 0xFFFE and the file does not count as
    // plain.
    if (tag == 0xFFFE && format->at + 26 <= header.size()) tag = little_endian_16(header.data() + format->at + 24);
    return tag == 1 || tag == 3;
}

// An AIFC's compression type: none, little-endian, or floats.
bool aifc_plain(const std::vector<unsigned char>& header) {
    const std::optional<Chunk> common = find_chunk(header, "COMM", Form::aifc);
    // The type's 4 bytes follow channels (2), frames (4), sample size (2) and rate (10), hence 18
    // and 22.
    if (!common || common->at + 22 > header.size()) return false;
    for (const char* plain : {"NONE", "sowt", "fl32", "FL32", "fl64", "FL64"}) {
        if (std::memcmp(header.data() + common->at + 18, plain, 4) == 0) return true;
    }
    return false;
}

std::vector<unsigned char> header_of(int fd) {
    std::vector<unsigned char> header(HEADER_BYTES);
    const ssize_t got = pread(fd, header.data(), header.size(), 0);
    // A failed read leaves an empty header, which form_of() takes for another format.
    header.resize(got > 0 ? size_t(got) : 0);
    return header;
}

}  // namespace

bool holds_plain_samples(int fd) {
    const std::vector<unsigned char> header = header_of(fd);
    switch (form_of(header)) {
        case Form::wav:
            return wav_plain(header);
        case Form::aiff:
            return true;
        case Form::aifc:
            return aifc_plain(header);
        case Form::other:
            break;
    }
    return false;
}

std::optional<int64_t> declared_frames(int fd) {
    const std::vector<unsigned char> header = header_of(fd);
    switch (form_of(header)) {
        case Form::wav:
            return wav_frames(header);
        case Form::aiff:
        case Form::aifc:
            return aiff_frames(header);
        case Form::other:
            break;
    }
    return std::nullopt;
}

}  // namespace orvelune
