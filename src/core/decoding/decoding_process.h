#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/decoding/decoder.h"

namespace orvelune {

// How long the decoding process may go without sending anything.
inline constexpr int DECODER_DEADLINE_SECONDS = 30;

// A decoder of the file on `fd` that runs in a process of its own, forked
// by a decoding server (libexec/orvelune/orvelune-decode, beside the
// programs) that this process starts at the first file and keeps, confined
// to reading the file and sending its samples: libsndfile as it judges the
// file, FFmpeg's libraries for what it does not take (and Ogg Vorbis). A
// crash, hang (DECODER_DEADLINE_SECONDS without progress) or runaway
// allocation in them fails this file alone, with an AudioFileError that
// says so. Throws AudioFileError for a file no library takes ("Format not
// recognised."), or takes but cannot read sound from. Setting `cancel` ends
// a wait on the process within a tenth of a second, with
// AudioFileError("stopped").
std::unique_ptr<Decoder> open_in_decoding_process(int fd, const std::string& name,
                                                  const std::atomic<bool>* cancel = nullptr);

// Ends the decoding server, and the decodings it runs; the next file starts
// a new one, with this process's environment as it is then.
void end_decoder_server();

}  // namespace orvelune
