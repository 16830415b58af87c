#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvelune {

// Far more than any frame of a raw audio stream (FLAC's largest is about
// 2 MiB): past this many bytes without a frame, a stream's sound has ended
// (a sparse file a download left unwritten, say) and the rest is not read.
inline constexpr int64_t MOST_BYTES_WITHOUT_A_FRAME = int64_t(16) << 20;

// The bytes a frame of a raw audio stream takes, as the header at `data`
// declares: MPEG audio ("mp3": layers I–III), ADTS AAC ("aac"), AC-3 and
// E-AC-3 ("ac3", "eac3"), by FFmpeg's name of the stream's format. Absent
// for other formats and where no header of the format starts there. A file
// cut in the middle of its last frame, with no length declared anywhere
// else, is known by this alone.
std::optional<size_t> declared_frame_bytes(const std::string& format, const uint8_t* data, size_t size);

// Where the sound of the file open on `fd`, of `size` bytes, ends: before
// an ID3v1 tag (its last 128 bytes, "TAG" first) and an APEv2 tag before
// that (a 32-byte footer, "APETAGEX" first), which end many raw streams.
int64_t end_of_sound(int fd, int64_t size);

// Whether the MPEG audio stream in the file open on `fd` ends inside a
// frame, or in more than MOST_BYTES_WITHOUT_A_FRAME of bytes that hold none:
// its frames are walked from the first after any ID3v2 tag to the end of the
// sound, without moving the file's offset.
bool mpeg_audio_cut_short(int fd);

}  // namespace orvelune
