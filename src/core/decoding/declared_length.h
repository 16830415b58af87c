#pragma once

#include <cstdint>
#include <optional>

namespace orvelune {

// The sample frames a WAV (RIFF) or AIFF file's header declares, read from
// the file open on `fd` without moving its offset. Absent for other formats,
// for a header that cannot be read, and for the lengths that streaming
// writers put in place of one they do not know (0, or 2 GiB and more).
std::optional<int64_t> declared_frames(int fd);

// Whether the file open on `fd` is a WAV or AIFF whose samples are stored as
// they are (integers or floats): read without decoding, where reading it in
// this process is as safe as copying it. Compressed files go to a decoding
// process.
bool holds_plain_samples(int fd);

}  // namespace orvelune
