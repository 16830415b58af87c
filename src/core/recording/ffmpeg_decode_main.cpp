// orvelune-decode NAME: decodes the recording on standard input with FFmpeg's
// libraries and sends its sound to standard output as DecoderMessages. It
// runs apart from the program that reads the sound, so that a crash, a hang
// or a runaway allocation inside the libraries costs one file; and it can
// only read its input and write its output: no other file, no network.
#include <errno.h>
#include <fcntl.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/recording/audio_file_reader.h"
#include "core/recording/decoder_pipe.h"
#include "core/recording/ffmpeg_decoder.h"

namespace orvelune {
namespace {

bool send(const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= size_t(put);
    }
    return true;
}

bool send_tag(DecoderMessage tag) {
    return send(&tag, 1);
}

bool send_string(const std::string& text) {
    const uint32_t size = uint32_t(text.size());
    return send(&size, sizeof size) && send(text.data(), size);
}

bool send_text(DecoderMessage tag, const std::string& text) {
    return send_tag(tag) && send_string(text);
}

// Every system call but those that read the open file, write the pipe and
// standard error, and manage memory and time fails with EPERM: opening
// files, sockets, starting programs.
bool confine() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) return false;
    const int allowed[] = {
        SCMP_SYS(read),           SCMP_SYS(pread64),
        SCMP_SYS(readv),          SCMP_SYS(write),
        SCMP_SYS(writev),         SCMP_SYS(lseek),
        SCMP_SYS(fstat),          SCMP_SYS(close),
        SCMP_SYS(mmap),           SCMP_SYS(munmap),
        SCMP_SYS(mremap),         SCMP_SYS(brk),
        SCMP_SYS(mprotect),       SCMP_SYS(madvise),
        SCMP_SYS(futex),          SCMP_SYS(exit),
        SCMP_SYS(exit_group),     SCMP_SYS(rt_sigreturn),
        SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigaction),
        SCMP_SYS(clock_gettime),  SCMP_SYS(clock_getres),
        SCMP_SYS(gettimeofday),   SCMP_SYS(getrandom),
        SCMP_SYS(sched_yield),    SCMP_SYS(sched_getaffinity),
        SCMP_SYS(getpid),         SCMP_SYS(gettid),
        SCMP_SYS(tgkill),
    };
    bool ok = true;
    for (const int call : allowed) ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0) == 0;
    // fstat() of an open descriptor, and nothing by path.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                                SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

int decode(const std::string& name) {
    try {
        const std::unique_ptr<FfmpegDecoder> decoder = FfmpegDecoder::open(STDIN_FILENO, name);
        if (!decoder) return send_tag(DecoderMessage::unknown) ? 0 : 1;
        const int32_t rate = decoder->sample_rate();
        const int32_t channels = decoder->channels();
        const int64_t declared = decoder->declared_frames().value_or(-1);
        if (!send_tag(DecoderMessage::opened) || !send(&rate, sizeof rate) || !send(&channels, sizeof channels) ||
            !send(&declared, sizeof declared) || !send_string(decoder->format())) {
            return 1;
        }
        std::vector<double> samples(size_t(DECODER_CHUNK_FRAMES) * size_t(channels));
        std::vector<float> sent(samples.size());
        for (;;) {
            const int64_t frames = decoder->read(samples.data(), DECODER_CHUNK_FRAMES);
            if (frames == 0) break;
            const uint32_t count = uint32_t(frames * channels);
            std::copy_n(samples.begin(), count, sent.begin());
            if (!send_tag(DecoderMessage::samples) || !send(&count, sizeof count) ||
                !send(sent.data(), count * sizeof(float))) {
                return 1;
            }
        }
        const DecodingDamage damage = decoder->damage();
        if (damage.packets > 0 || damage.cut_short) {
            const uint8_t cut = damage.cut_short ? 1 : 0;
            if (!send_tag(DecoderMessage::damaged) || !send(&damage.packets, sizeof damage.packets) ||
                !send(&damage.first_s, sizeof damage.first_s) || !send(&cut, sizeof cut)) {
                return 1;
            }
        }
        return send_tag(DecoderMessage::end) ? 0 : 1;
    } catch (const AudioFileError& error) {
        const bool memory = std::strcmp(error.what(), std::strerror(ENOMEM)) == 0;
        return send_text(DecoderMessage::failed, memory ? DECODER_MEMORY_TEXT : error.what()) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return send_text(DecoderMessage::failed, DECODER_MEMORY_TEXT) ? 0 : 1;
    }
}

}  // namespace
}  // namespace orvelune

int main(int argc, char* argv[]) {
    using namespace orvelune;
    // Ends with the program that reads it, whatever that dies of.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory and leak check need both
    // What it allocates, not the libraries it maps.
    const rlimit memory{DECODER_MEMORY_BYTES, DECODER_MEMORY_BYTES};
    if (setrlimit(RLIMIT_DATA, &memory) != 0 || !confine()) {
        send_text(DecoderMessage::failed, "the decoder could not be confined");
        return 1;
    }
#endif
    return decode(argc > 1 ? argv[1] : "");
}
