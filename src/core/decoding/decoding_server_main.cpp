// orvelune-decode --serve: decodes recordings with libsndfile and FFmpeg's
// libraries, each in a process of its own forked from this one, which has
// the libraries loaded already. The program that reads the sound sends each request over
// the socket on descriptor 3: the file, the pipe for its sound (as
// DecoderMessages), the pipe for the decoding process's end and where its
// standard error goes, as descriptors, with the file's name. A crash, a hang or a runaway allocation
// inside the libraries costs one file; and each decoding process can only
// read its file and write its pipe: no other file, no network. This server
// reads no file at all, and ends, with what it started, when the socket
// does.
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/decoding/audio_file_reader.h"
#include "core/decoding/decoder_pipe.h"
#include "core/decoding/ffmpeg_decoder.h"
#include "core/decoding/mono_mix.h"
#include "core/decoding/sndfile_decoder.h"
#include "core/detection/config.h"

namespace orvelune {
namespace {

// Writes every piece, in order, in as few calls as the pipe takes: a
// message in one, so that the reader wakes once for it.
bool send_pieces(iovec* pieces, int count) {
    for (;;) {
        while (count > 0 && pieces->iov_len == 0) {
            ++pieces;
            --count;
        }
        if (count == 0) return true;
        const ssize_t put = ::writev(STDOUT_FILENO, pieces, count);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        size_t left = size_t(put);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        // What is left lies within the next piece: writev writes no more
        // than it is given.
        if (left > 0) {
            pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
}

bool send(const void* data, size_t size) {
    iovec piece{const_cast<void*>(data), size};
    return send_pieces(&piece, 1);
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
        SCMP_SYS(read),
        SCMP_SYS(pread64),
        SCMP_SYS(readv),
        SCMP_SYS(write),
        SCMP_SYS(writev),
        SCMP_SYS(lseek),
        SCMP_SYS(fstat),
        SCMP_SYS(close),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mremap),
        SCMP_SYS(brk),
        SCMP_SYS(mprotect),
        SCMP_SYS(madvise),
        SCMP_SYS(futex),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(rt_sigaction),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(clock_getres),
        SCMP_SYS(gettimeofday),
        SCMP_SYS(getrandom),
        SCMP_SYS(sched_yield),
        SCMP_SYS(sched_getaffinity),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(tgkill),
        SCMP_SYS(fcntl),
        SCMP_SYS(dup),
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

// libsndfile first, as it judges the file; FFmpeg for what it does not
// take, and for Ogg Vorbis and Opus (see SndfileDecoder::through_ffmpeg). A file libsndfile
// takes is named and measured as libsndfile reads it, whichever library
// decodes it: it also sees an Ogg stream cut short where FFmpeg sees a
// shorter one.
int decode(const std::string& name) {
    // Mixed sound goes in larger messages, for the reader, faster than most
    // decoders, to wait for the pipe less often; what is mixed goes before
    // any failure.
    std::vector<int16_t> mono;
    uint32_t mono_count = 0;
    auto last_sent = std::chrono::steady_clock::now();
    const auto send_mixed = [&] {
        last_sent = std::chrono::steady_clock::now();
        DecoderMessage tag = DecoderMessage::mixed;
        iovec message[] = {{&tag, 1}, {&mono_count, sizeof mono_count}, {mono.data(), mono_count * sizeof(int16_t)}};
        const bool sent = mono_count == 0 || send_pieces(message, 3);
        mono_count = 0;
        return sent;
    };
    try {
        std::string why;
        std::unique_ptr<SndfileDecoder> sndfile = SndfileDecoder::open(STDIN_FILENO, why);
        std::unique_ptr<Decoder> decoder;
        if (!sndfile || sndfile->through_ffmpeg()) decoder = FfmpegDecoder::open(STDIN_FILENO, name);
        const Decoder* described = sndfile ? static_cast<const Decoder*>(sndfile.get()) : decoder.get();
        if (!described) return send_text(DecoderMessage::failed, why) ? 0 : 1;
        const int64_t declared = described->declared_frames().value_or(-1);
        const uint8_t exactly = described->declared_exactly() ? 1 : 0;
        const std::string format = described->format();
        const bool cut_by_its_frames = sndfile && sndfile->damage().cut_short;
        if (!decoder) decoder = std::move(sndfile);
        const int32_t rate = decoder->sample_rate();
        const int32_t channels = decoder->channels();
        const uint8_t mixed = rate == SAMPLE_RATE ? 1 : 0;
        if (!send_tag(DecoderMessage::opened) || !send(&rate, sizeof rate) || !send(&channels, sizeof channels) ||
            !send(&declared, sizeof declared) || !send(&exactly, sizeof exactly) || !send_string(format) ||
            !send(&mixed, sizeof mixed)) {
            return 1;
        }
        std::vector<double> samples(size_t(DECODER_CHUNK_FRAMES) * size_t(channels));
        std::vector<float> sent(mixed ? 0 : samples.size());
        if (mixed) mono.resize(DECODER_MIXED_FRAMES);
        int64_t not_numbers = 0;
        for (;;) {
            const int64_t frames = decoder->read(samples.data(), DECODER_CHUNK_FRAMES);
            if (frames == 0) break;
            uint32_t count = uint32_t(frames * channels);
            if (mixed) {
                // The decoders' samples are floats or integers of up to 24
                // bits, so they are mixed here from the values the reader
                // would have had.
                if (mono_count + uint32_t(frames) > DECODER_MIXED_FRAMES && !send_mixed()) return 1;
                mix_to_mono(samples.data(), size_t(frames), size_t(channels), mono.data() + mono_count, not_numbers);
                mono_count += uint32_t(frames);
                // A slow decoding still sends what it has every second, for
                // the reader's progress and its deadline.
                if (std::chrono::steady_clock::now() - last_sent > std::chrono::seconds(1) && !send_mixed()) return 1;
                continue;
            }
            std::copy_n(samples.begin(), count, sent.begin());
            DecoderMessage tag = DecoderMessage::samples;
            iovec message[] = {{&tag, 1}, {&count, sizeof count}, {sent.data(), count * sizeof(float)}};
            if (!send_pieces(message, 3)) return 1;
        }
        if (!send_mixed()) return 1;
        if (not_numbers > 0 && (!send_tag(DecoderMessage::not_numbers) || !send(&not_numbers, sizeof not_numbers))) {
            return 1;
        }
        DecodingDamage damage = decoder->damage();
        damage.cut_short = damage.cut_short || cut_by_its_frames;
        if (damage.packets > 0 || damage.cut_short) {
            const uint8_t cut = damage.cut_short ? 1 : 0;
            if (!send_tag(DecoderMessage::damaged) || !send(&damage.packets, sizeof damage.packets) ||
                !send(&damage.first_s, sizeof damage.first_s) || !send(&cut, sizeof cut)) {
                return 1;
            }
        }
        return send_tag(DecoderMessage::end) ? 0 : 1;
    } catch (const AudioFileError& error) {
        // A library that runs out of memory says so in words of its own,
        // or not at all: a failure near the limit is the limit's.
        const struct mallinfo2 taken = mallinfo2();
        const bool memory = std::strcmp(error.what(), std::strerror(ENOMEM)) == 0 ||
                            taken.uordblks + taken.hblkhd > DECODER_MEMORY_BYTES / 10 * 9;
        return send_mixed() && send_text(DecoderMessage::failed, memory ? DECODER_MEMORY_TEXT : error.what()) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return send_mixed() && send_text(DecoderMessage::failed, DECODER_MEMORY_TEXT) ? 0 : 1;
    }
}

// The decoding process: limits, confinement, then the file on standard
// input decoded to standard output.
int decode_confined(const std::string& name) {
#ifndef __SANITIZE_ADDRESS__  // whose shadow memory and leak check need both
    // What it allocates, not the libraries it maps.
    const rlimit memory{DECODER_MEMORY_BYTES, DECODER_MEMORY_BYTES};
    if (setrlimit(RLIMIT_DATA, &memory) != 0 || !confine()) {
        send_text(DecoderMessage::failed, "the decoder could not be confined");
        return 1;
    }
#endif
    return decode(name);
}

// Told by SIGCHLD that a decoding process ended.
int child_ended_write = -1;
void on_child_ended(int) {
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(child_ended_write, &byte, 1);
    errno = saved;
}

struct Decoding {
    pid_t pid;
    int ended;  // where its wait status goes
};

// Starts decoding `name` from the file fds[0] into the pipe fds[1], its
// standard error fds[3]; its wait status will go to fds[2].
pid_t start_decoding(const int (&fds)[DECODER_REQUEST_FDS], const std::string& name) {
    const pid_t server = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Ends with the server, whatever that dies of.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(1);
    signal(SIGCHLD, SIG_DFL);
    if (dup2(fds[0], STDIN_FILENO) < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(fds[3], STDERR_FILENO) < 0) {
        _exit(1);
    }
    // Nothing of the server's or of the other decodings'.
    close_range(STDERR_FILENO + 1, ~0U, 0);
    _exit(decode_confined(name));
}

// A request (DecoderRequest), its descriptors into `fds`; false for none
// whole, `over` once the socket has closed.
bool receive_request(int socket, DecoderRequest& tag, uint64_t& id, std::string& name, int (&fds)[DECODER_REQUEST_FDS],
                     bool& over) {
    char payload[1 + sizeof id + 4096];
    iovec part{payload, sizeof payload};
    alignas(cmsghdr) char control[CMSG_SPACE(DECODER_REQUEST_FDS * sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (got <= 0) {
        over = true;
        return false;
    }
    int received = 0;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            if (received < DECODER_REQUEST_FDS) {
                fds[received++] = fd;
            } else {
                ::close(fd);
            }
        }
    }
    const auto forget = [&] {
        for (int i = 0; i < received; ++i) ::close(fds[i]);
        return false;
    };
    if (size_t(got) < 1 + sizeof id) return forget();
    tag = DecoderRequest(payload[0]);
    std::memcpy(&id, payload + 1, sizeof id);
    name.assign(payload + 1 + sizeof id, size_t(got) - 1 - sizeof id);
    if (tag == DecoderRequest::decode) return received == DECODER_REQUEST_FDS || forget();
    return (tag == DecoderRequest::kill && received == 0) || forget();
}

int serve(int socket) {
    int woken_pipe[2];
    if (pipe2(woken_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    child_ended_write = woken_pipe[1];
    struct sigaction ended {};
    ended.sa_handler = on_child_ended;
    ended.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigaction(SIGCHLD, &ended, nullptr);
    signal(SIGPIPE, SIG_IGN);
    std::map<uint64_t, Decoding> decodings;
    for (bool over = false; !over;) {
        pollfd ready[2] = {{socket, POLLIN, 0}, {woken_pipe[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR) break;
        if (ready[1].revents) {
            char drained[64];
            while (::read(woken_pipe[0], drained, sizeof drained) > 0) {
            }
        }
        int status = 0;
        for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
            const auto done = std::find_if(decodings.begin(), decodings.end(),
                                           [pid](const auto& entry) { return entry.second.pid == pid; });
            if (done == decodings.end()) continue;
            const int32_t told = status;
            [[maybe_unused]] const ssize_t written = ::write(done->second.ended, &told, sizeof told);
            ::close(done->second.ended);
            decodings.erase(done);
        }
        if (!(ready[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        DecoderRequest tag = DecoderRequest::kill;
        uint64_t id = 0;
        std::string name;
        int fds[DECODER_REQUEST_FDS] = {-1, -1, -1, -1};
        if (!receive_request(socket, tag, id, name, fds, over)) continue;
        if (tag == DecoderRequest::kill) {
            // Not yet reaped, so the pid is still this decoding's own.
            if (const auto found = decodings.find(id); found != decodings.end()) kill(found->second.pid, SIGKILL);
            continue;
        }
        const pid_t pid = start_decoding(fds, name);
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(fds[3]);
        if (pid < 0) {
            ::close(fds[2]);  // the reader hears of no end, and says so
            continue;
        }
        decodings[id] = {pid, fds[2]};
    }
    // The reader is gone: so is what it started.
    for (const auto& [id, decoding] : decodings) kill(decoding.pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
    return 0;
}

}  // namespace
}  // namespace orvelune

int main(int argc, char* argv[]) {
    using namespace orvelune;
    if (argc != 2 || std::string(argv[1]) != "--serve") return 2;
    return serve(DECODER_SOCKET_FD);
}
