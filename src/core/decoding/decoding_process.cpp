#include "core/decoding/decoding_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "core/decoding/audio_file_reader.h"
#include "core/decoding/decoder_pipe.h"
#include "core/detection/config.h"

extern char** environ;

namespace orvelune {

namespace {

// Where the decoding program is, from where this program is: libexec/orvelune
// beside its bin folder (in the build tree too), or its own folder.
std::string find_program() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    for (const std::filesystem::path& folder :
         {self.parent_path() / ".." / "libexec" / "orvelune", self.parent_path()}) {
        const std::filesystem::path program = folder / DECODER_PROGRAM;
        if (access(program.c_str(), X_OK) == 0) return program.lexically_normal().string();
    }
    return {};
}

const std::string& program() {
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] { path = find_program(); });
    return path;
}

// The decoding server (orvelune-decode --serve), started at the first
// request and again after it has ended; it forks a decoding process per
// request. One for all threads: a request is one message on its socket.
class DecoderServer {
public:
    // Never destroyed, whatever threads are still reading at the program's
    // end; the end shuts the server down and reaps it (were the program
    // killed, its socket's closing would end the server all the same).
    static DecoderServer& instance() {
        static DecoderServer* server = [] {
            auto* made = new DecoderServer;
            std::atexit([] { instance().shut_down(); });
            return made;
        }();
        return *server;
    }

    // Closing the socket ends the server and every decoding it runs.
    void shut_down() {
        std::lock_guard<std::mutex> lock(mutex_);
        end_server();
    }

    // Starts decoding the file on `fd`: its sound comes on `sound`, its end's
    // wait status (int32) on `ended`, what FFmpeg says on standard error. The id, to kill it by; 0 when no server
    // can be started.
    uint64_t decode(int fd, int sound, int ended, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t id = next_id_++;
        // The decoding's standard error is this process's as it is now: the
        // server's own is nobody's, so that it holds no pipe open.
        const int fds[DECODER_REQUEST_FDS] = {fd, sound, ended, STDERR_FILENO};
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (socket_ < 0 && !launch()) return 0;
            if (send_request(DecoderRequest::decode, id, name, fds, DECODER_REQUEST_FDS)) return id;
            end_server();  // it ended: once more, with a new one
        }
        return 0;
    }

    // Ends the decoding `id` at once, if it runs.
    void kill_decoding(uint64_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (socket_ >= 0) send_request(DecoderRequest::kill, id, {}, nullptr, 0);
    }

private:
    DecoderServer() = default;

    bool launch() {
        const std::string& path = program();
        if (path.empty()) return false;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], DECODER_SOCKET_FD);
        posix_spawn_file_actions_addclosefrom_np(&actions, DECODER_SOCKET_FD + 1);
        // Nothing of the terminal or of the pipes this process reads.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> words = {const_cast<char*>(path.c_str()), const_cast<char*>("--serve"), nullptr};
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, words.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        if (spawned != 0) {
            ::close(ends[0]);
            return false;
        }
        socket_ = ends[0];
        pid_ = pid;
        return true;
    }

    void end_server() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
        if (pid_ > 0) {
            while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
    }

    bool send_request(DecoderRequest tag, uint64_t id, const std::string& name, const int* fds, int count) {
        std::string payload(1, char(tag));
        payload.append(reinterpret_cast<const char*>(&id), sizeof id);
        payload += name;
        iovec part{payload.data(), payload.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(DECODER_REQUEST_FDS * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        if (count > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(size_t(count) * sizeof(int));
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(size_t(count) * sizeof(int));
            std::memcpy(CMSG_DATA(header), fds, size_t(count) * sizeof(int));
        }
        for (;;) {
            if (sendmsg(socket_, &message, MSG_NOSIGNAL) == ssize_t(payload.size())) return true;
            if (errno != EINTR) return false;
        }
    }

    std::mutex mutex_;
    int socket_ = -1;
    pid_t pid_ = -1;
    uint64_t next_id_ = 1;
};

class DecodingProcess : public Decoder {
public:
    DecodingProcess(uint64_t id, int pipe, int ended, const std::atomic<bool>* cancel)
        : id_(id), pipe_(pipe), ended_pipe_(ended), cancel_(cancel) {}
    ~DecodingProcess() override {
        ::close(pipe_);
        end_process();
        ::close(ended_pipe_);
    }

    // The first message: what the file holds, or why it cannot be read.
    void opened() {
        const DecoderMessage tag = receive_tag();
        if (tag == DecoderMessage::failed) fail(receive_text());
        if (tag != DecoderMessage::opened) garbled();
        int64_t declared = 0;
        receive(&sample_rate_, sizeof sample_rate_);
        receive(&channels_, sizeof channels_);
        uint8_t exactly = 0;
        receive(&declared, sizeof declared);
        receive(&exactly, sizeof exactly);
        if (exactly > 1) garbled();
        declared_exactly_ = exactly == 1;
        format_ = receive_text();
        uint8_t mixed = 0;
        receive(&mixed, sizeof mixed);
        if (mixed > 1 || (mixed == 1 && sample_rate_ != SAMPLE_RATE)) garbled();
        mixed_ = mixed == 1;
        if (declared >= 0) declared_frames_ = declared;
        if (channels_ < 1 || sample_rate_ < 1) throw AudioFileError("its audio stream has no sound");
    }

    int64_t read(double* interleaved, int64_t frames) override {
        return given(
            frames, [this] { return pending_.size() - pending_at_; },
            [&](int64_t done) {
                return take_pending(pending_, pending_at_, channels_, interleaved + size_t(done) * size_t(channels_),
                                    frames - done);
            });
    }

    // At the program's rate the process sends the sound mixed and rounded.
    bool stored_as_read() const override { return mixed_; }
    int64_t read_stored(int16_t* samples, int64_t count) override {
        return given(
            count, [this] { return mixed_pending_.size() - mixed_at_; },
            [&](int64_t done) { return take_pending(mixed_pending_, mixed_at_, 1, samples + done, count - done); });
    }

private:
    // The process's word on why the file cannot be read (further).
    [[noreturn]] void fail(const std::string& why) {
        if (why == DECODER_MEMORY_TEXT) broken(why);
        broken_ = std::make_exception_ptr(AudioFileError(why));
        std::rethrow_exception(broken_);
    }

    // Up to `wanted` frames of what the process sends: `take(done)` moves
    // what is pending to the caller and says how much, while `left()` says
    // what is pending. Sound received before a failure is given first; the
    // failure comes with the next read.
    template <typename Left, typename Take>
    int64_t given(int64_t wanted, Left left, Take take) {
        int64_t done = 0;
        while (done < wanted) {
            if (left() == 0) {
                try {
                    if (ended_ || !receive_samples()) break;
                } catch (const AudioFileError&) {
                    if (done == 0) throw;
                    break;
                }
            }
            done += take(done);
        }
        return done;
    }

    bool receive_samples() {
        pending_.clear();
        pending_at_ = 0;
        DecoderMessage tag = receive_tag();
        if (tag == DecoderMessage::not_numbers) {
            receive(&not_numbers_, sizeof not_numbers_);
            if (not_numbers_ < 1) garbled();
            tag = receive_tag();
            if (tag != DecoderMessage::damaged && tag != DecoderMessage::end) garbled();
        }
        if (tag == DecoderMessage::damaged) {
            uint8_t cut = 0;
            receive(&damage_.packets, sizeof damage_.packets);
            receive(&damage_.first_s, sizeof damage_.first_s);
            receive(&cut, sizeof cut);
            if (damage_.packets < 0 || !(damage_.first_s >= 0 && std::isfinite(damage_.first_s)) || cut > 1) garbled();
            damage_.cut_short = cut == 1;
            tag = receive_tag();
            if (tag != DecoderMessage::end) garbled();
        }
        if (tag == DecoderMessage::end) {
            ended_ = true;
            return false;
        }
        if (tag == DecoderMessage::failed) fail(receive_text());
        if (mixed_) {
            if (tag != DecoderMessage::mixed) garbled();
            uint32_t count = 0;
            receive(&count, sizeof count);
            if (count == 0 || count > DECODER_MIXED_FRAMES) garbled();
            mixed_pending_.resize(count);
            mixed_at_ = 0;
            receive(mixed_pending_.data(), count * sizeof(int16_t));
            return true;
        }
        if (tag != DecoderMessage::samples) garbled();
        uint32_t count = 0;
        receive(&count, sizeof count);
        if (count == 0 || uint64_t(count) > uint64_t(DECODER_CHUNK_FRAMES) * uint64_t(channels_) ||
            count % uint32_t(channels_) != 0) {
            garbled();
        }
        received_.resize(count);
        receive(received_.data(), count * sizeof(float));
        pending_.assign(received_.begin(), received_.end());
        return true;
    }

    DecoderMessage receive_tag() {
        uint8_t tag = 0;
        receive(&tag, 1);
        return DecoderMessage(tag);
    }

    std::string receive_text() {
        uint32_t size = 0;
        receive(&size, sizeof size);
        if (size > 4096) garbled();
        std::string text(size, '\0');
        receive(text.data(), size);
        return text;
    }

    // What no decoding process sends: it is ended, and the file with it.
    [[noreturn]] void garbled() {
        end_process();
        broken("the decoder's output made no sense");
    }

    // The process can send no more: every later read fails as the first.
    [[noreturn]] void broken(const std::string& why) {
        broken_ = std::make_exception_ptr(DecoderFailure(why));
        std::rethrow_exception(broken_);
    }

    // Exactly `size` bytes, waiting for each no longer than the deadline.
    void receive(void* data, size_t size) {
        if (broken_) std::rethrow_exception(broken_);
        char* at = static_cast<char*>(data);
        auto last = std::chrono::steady_clock::now();
        while (size > 0) {
            pollfd ready{pipe_, POLLIN, 0};
            const int polled = poll(&ready, 1, 100);
            if (cancel_ && cancel_->load()) broken("stopped");
            if (polled < 0 && errno != EINTR) broken(std::strerror(errno));
            if (polled <= 0) {
                if (std::chrono::steady_clock::now() - last >= std::chrono::seconds(DECODER_DEADLINE_SECONDS)) {
                    end_process();
                    broken("the decoder stopped making progress for " + std::to_string(DECODER_DEADLINE_SECONDS) +
                           " s");
                }
                continue;
            }
            const ssize_t got = ::read(pipe_, at, size);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) broken(gone());
            at += got;
            size -= size_t(got);
            last = std::chrono::steady_clock::now();
        }
    }

    // Why the pipe ended before the sound did.
    std::string gone() {
        const std::optional<int> status = wait_status();
        if (status && WIFSIGNALED(*status)) {
            return "the decoder crashed (signal " + std::to_string(WTERMSIG(*status)) + ")";
        }
        return "the decoder ended without a word";
    }

    void end_process() {
        if (id_ == 0) return;
        DecoderServer::instance().kill_decoding(id_);
        id_ = 0;
    }

    // How the decoding process ended, as the server tells it once it has
    // reaped the process: a moment after its pipe closed.
    std::optional<int> wait_status() {
        int32_t status = 0;
        size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got < sizeof status && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{ended_pipe_, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            const ssize_t read = ::read(ended_pipe_, reinterpret_cast<char*>(&status) + got, sizeof status - got);
            if (read < 0 && errno == EINTR) continue;
            if (read <= 0) break;
            got += size_t(read);
        }
        id_ = 0;
        if (got < sizeof status) return std::nullopt;
        return status;
    }

    uint64_t id_;
    int pipe_;
    int ended_pipe_;
    const std::atomic<bool>* cancel_;
    std::vector<float> received_;
    std::vector<double> pending_;  // interleaved
    size_t pending_at_ = 0;
    bool mixed_ = false;  // the sound comes mixed and rounded, into these:
    std::vector<int16_t> mixed_pending_;
    size_t mixed_at_ = 0;
    bool ended_ = false;
    std::exception_ptr broken_;
};

}  // namespace

void end_decoder_server() {
    DecoderServer::instance().shut_down();
}

std::unique_ptr<Decoder> open_in_decoding_process(int fd, const std::string& name, const std::atomic<bool>* cancel) {
    int sound[2];
    int ended[2];
    if (pipe2(sound, O_CLOEXEC) != 0) throw AudioFileError(std::strerror(errno));
    if (pipe2(ended, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(sound[0]);
        ::close(sound[1]);
        throw AudioFileError(std::strerror(error));
    }
    // Room for a few chunks of samples: fewer switches between the processes.
    fcntl(sound[1], F_SETPIPE_SZ, 1 << 20);
    const uint64_t id = DecoderServer::instance().decode(fd, sound[1], ended[1], name);
    // The decoding process holds the writing ends now: its end closes them.
    ::close(sound[1]);
    ::close(ended[1]);
    if (id == 0) {
        ::close(sound[0]);
        ::close(ended[0]);
        throw AudioFileError("the decoding program could not be started");
    }
    auto decoder = std::make_unique<DecodingProcess>(id, sound[0], ended[0], cancel);
    decoder->opened();
    return decoder;
}

}  // namespace orvelune
