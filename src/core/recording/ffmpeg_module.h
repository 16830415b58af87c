#pragma once

#include <memory>
#include <string>

#include "core/recording/decoder.h"

namespace orvelune {

// A decoder from FFmpeg's libraries, which live in a module of their own
// (libexec/orvelune/orvelune-ffmpeg.so, beside the window program) and are
// loaded on the first file that needs them. nullptr when FFmpeg takes the
// file for nothing it knows, or when the module cannot be loaded; throws
// AudioFileError for a file it takes but cannot read sound from.
std::unique_ptr<Decoder> open_with_ffmpeg(int fd, const std::string& name);

}  // namespace orvelune
