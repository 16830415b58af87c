#pragma once

#include <cstdint>

namespace orvelune {

// What the decoding process tells the reader through its pipe, message by
// message: one of these tags, then what it carries.
enum class DecoderMessage : uint8_t {
    opened = 'O',   // int32 rate, int32 channels, int64 declared frames (-1: none),
                    // uint8 declared exactly, text format, uint8 mixed (below)
    samples = 'S',  // uint32 count, then that many floats, interleaved
    // At the program's own rate the process mixes the sound to one channel
    // and rounds it to 16 bits as the reader would, in a quarter of a stereo
    // file's bytes: uint32 count, then that many int16 samples.
    mixed = 'M',
    not_numbers = 'N',  // int64 samples mixed as silence for not being numbers; before end
    damaged = 'D',      // int64 packets, double first at (s), uint8 cut short; before end
    end = 'E',          // the sound is over
    failed = 'F',       // text: why the file cannot be read (further)
};

// Decoding takes no more memory than this; a file that needs more fails.
inline constexpr uint64_t DECODER_MEMORY_BYTES = uint64_t(1) << 30;
inline constexpr const char* DECODER_MEMORY_TEXT = "the decoder needed more than 1 GiB";
// Samples go through the pipe this many frames at a time at most, as
// floats: every decoder's own samples (floats, or integers of up to 24 bits)
// pass exactly, in half the bytes of doubles.
inline constexpr uint32_t DECODER_CHUNK_FRAMES = 8192;
// Mixed sound goes this many frames (3 s) to a message at most: each
// message wakes the reader, which is faster than most decoders.
inline constexpr uint32_t DECODER_MIXED_FRAMES = 1 << 17;
// What the reader asks of the decoding server, one message each on its
// socket: the tag, a uint64 id, and for `decode` the file's name, with
// DECODER_REQUEST_FDS descriptors: the file, the sound's pipe, the pipe for
// the decoding process's wait status (int32), and its standard error.
enum class DecoderRequest : char {
    decode = 'D',
    kill = 'K',  // the decoding of that id, if it still runs
};
inline constexpr int DECODER_REQUEST_FDS = 4;

// Where the decoding program is, beside the programs that start it, and the
// descriptor its requests come on.
inline constexpr const char* DECODER_PROGRAM = "orvelune-decode";
inline constexpr int DECODER_SOCKET_FD = 3;

}  // namespace orvelune
