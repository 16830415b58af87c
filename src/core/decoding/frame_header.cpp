/*
 * Works out from a raw audio frame's header how many bytes the frame takes, and uses that to tell
 * whether an MPEG audio file stops inside a frame. declared_frame_bytes picks a parser by format
 * name, and each parser answers nothing for a header it can't size. mpeg_audio_cut_short first has
 * end_of_sound take trailing tags off the file's length, then steps from header to header by the
 * declared sizes.
 */
#include "core/decoding/frame_header.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "core/util/byte_order.h"

namespace orvelune {

namespace {

// ISO/IEC 11172-3 and 13818-3: 4 header bytes, sync 0xFFE.
std::optional<size_t> mpeg_audio_bytes(const uint8_t* h, size_t size) {
    if (size < 4 || h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
    const int layer = 4 - ((h[1] >> 1) & 3);
    const int bitrate_index = h[2] >> 4;
    const int rate_index = (h[2] >> 2) & 3;
    const int padding = (h[2] >> 1) & 1;
    // These are the codes with no size to compute. Bit rate index 0 states no rate, and 15, layer
    // 4 and rate index 3 would also read past the tables below.
    if (version == 1 || layer == 4 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) {
        return std::nullopt;
    }
    static const int kbps_mpeg1[3][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    };
    static const int kbps_mpeg2[2][15] = {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    };
    static const int rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int rate = rates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const long bits_per_second =
        1000L * (mpeg1 ? kbps_mpeg1[layer - 1][bitrate_index] : kbps_mpeg2[layer == 1 ? 0 : 1][bitrate_index]);
    if (layer == 1) return size_t((12 * bits_per_second / rate + padding) * 4);
    // An MPEG-1 layer III frame at 128 kbit/s and 44100 Hz takes 144 * 128000 / 44100 = 417 bytes,
    // or 418 with padding. The lower versions' layer III frames hold half the samples, hence 72.
    const long per_frame = (layer == 3 && !mpeg1) ? 72 : 144;
    return size_t(per_frame * bits_per_second / rate + padding);
}

// ISO/IEC 13818-7 ADTS: sync 0xFFF, layer 0, the frame's length in 13 bits.
std::optional<size_t> adts_bytes(const uint8_t* h, size_t size) {
    // The mask 0xF6 tests the sync and layer bits and ignores the two others, so 0xF0, 0xF1, 0xF8
    // and 0xF9 all pass. MPEG audio headers fail, since their layer bits are not zero.
    if (size < 7 || h[0] != 0xFF || (h[1] & 0xF6) != 0xF0) return std::nullopt;
    const size_t bytes = size_t((h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5);
    // The length counts the 7-byte header too, so a smaller one can't be real.
    if (bytes < 7) return std::nullopt;
    return bytes;
}

// ATSC A/52: sync 0x0B77; AC-3 gives a bit rate code, E-AC-3 its size.
std::optional<size_t> ac3_bytes(const uint8_t* h, size_t size) {
    if (size < 6 || h[0] != 0x0B || h[1] != 0x77) return std::nullopt;
    const int bsid = h[5] >> 3;
    // The 11-bit field holds the 16-bit words less one: 0x2FF gives 768 words, 1536 bytes.
    if (bsid > 10 && bsid <= 16) return size_t((((h[2] & 7) << 8 | h[3]) + 1) * 2);
    if (bsid > 10) return std::nullopt;
    const int rate_code = h[4] >> 6;
    const int size_code = h[4] & 0x3F;
    // Two size codes share each bit rate, so 38 codes cover the 19 entries; anything above would
    // read past the table.
    if (rate_code == 3 || size_code >= 38) return std::nullopt;
    static const int kbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                 192, 224, 256, 320, 384, 448, 512, 576, 640};
    static const int rates[3] = {48000, 44100, 32000};
    // 16-bit words in 1536 samples; at 44.1 kHz an odd code adds one.
    const long words = long(kbps[size_code / 2]) * 96000 / rates[rate_code] + (rate_code == 1 ? (size_code & 1) : 0);
    // For 384 kbit/s at 44.1 kHz, 384 * 96000 / 44100 truncates to 835 words: code 28 gives 1670
    // bytes and code 29 gives 1672.
    return size_t(words * 2);
}

}  // namespace

std::optional<size_t> declared_frame_bytes(const std::string& format, const uint8_t* data, size_t size) {
    if (format == "mp3") return mpeg_audio_bytes(data, size);
    if (format == "aac") return adts_bytes(data, size);
    if (format == "ac3" || format == "eac3") return ac3_bytes(data, size);
    return std::nullopt;
}

int64_t end_of_sound(int fd, int64_t size) {
    constexpr int64_t ID3V1_BYTES = 128;
    char id3[3];
    // The ID3v1 tag goes first, because the APE footer is then looked for at the shortened end.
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
        // The size stored in the footer covers the items and the footer but not the optional
        // header: 1000 with the header flag set removes 1032 bytes.
        const int64_t tag = int64_t(little_endian_32(footer + 12)) +
                            ((little_endian_32(footer + 20) & APE_HAS_HEADER) ? APE_FOOTER_BYTES : 0);
        // A size smaller than the footer or larger than what is left is not believed, and the end
        // stays where it was.
        if (tag >= APE_FOOTER_BYTES && tag <= size) size -= tag;
    }
    return size;
}

bool mpeg_audio_cut_short(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    const int64_t end = end_of_sound(fd, int64_t(status.st_size));
    std::vector<uint8_t> block(1 << 16);
    int64_t block_at = 0;
    size_t block_size = 0;
    // The bytes from `at` on, as many as the block holds (at least `want`
    // where the file does).
    const auto bytes_at = [&](int64_t at, size_t want) -> const uint8_t* {
        // One 64 KiB read serves many short steps. A refill overwrites the block, so a pointer
        // from an earlier call must not be used after the next one.
        if (at < block_at || at + int64_t(want) > block_at + int64_t(block_size)) {
            const ssize_t got = pread(fd, block.data(), block.size(), at);
            block_at = at;
            block_size = got > 0 ? size_t(got) : 0;
        }
        return block_size >= want ? block.data() + (at - block_at) : nullptr;
    };
    int64_t at = 0;
    if (const uint8_t* id3 = bytes_at(0, 10); id3 && std::memcmp(id3, "ID3", 3) == 0) {
        // Each size byte carries 7 bits, and the 10-byte tag header is not counted: 00 00 02 01
        // means 257, so the walk starts at 267.
        at = 10 + (int64_t(id3[6] & 0x7F) << 21 | int64_t(id3[7] & 0x7F) << 14 | int64_t(id3[8] & 0x7F) << 7 |
                   int64_t(id3[9] & 0x7F));
        if (id3[5] & 0x10) at += 10;  // a footer
    }
    uint8_t first[4] = {};
    bool found = false;
    int64_t frames_end = 0;
    while (at + 4 <= end) {
        const uint8_t* header = bytes_at(at, 4);
        if (!header) return false;
        const std::optional<size_t> bytes = declared_frame_bytes("mp3", header, 4);
        // Resynchronising after junk or damage, only on headers of the
        // stream's own version, layer and rate.
        const bool same = !found || (header[1] == first[1] && (header[2] & 0x0C) == (first[2] & 0x0C));
        if (!bytes || !same) {
            // The limit is measured from the end of the last frame accepted. Before a first frame
            // there is none, and a file without frames ends as not cut.
            if (found && at - frames_end > MOST_BYTES_WITHOUT_A_FRAME) return true;
            ++at;
            continue;
        }
        if (!found) std::memcpy(first, header, 4);
        found = true;
        // A frame that ends exactly at the end of the sound is whole.
        if (at + int64_t(*bytes) > end) return true;
        at += int64_t(*bytes);
        frames_end = at;
    }
    // Fewer bytes left than a header: the start of one, or nothing.
    const uint8_t* rest = found && at < end ? bytes_at(at, 1) : nullptr;
    return rest && rest[0] == 0xFF;
}

}  // namespace orvelune
