/*
 * Decodes a sound file in a child process and hands its samples on through the Decoder interface.
 * open_with_ffmpeg starts the program with the file as its standard input and a pipe as its
 * standard output, then waits for the first message, which says whether the file was taken. After
 * that, read pulls messages from the pipe as it runs out of samples: a one-byte tag, then what
 * belongs to that tag. All bytes pass through receive, which watches the cancel flag and the
 * deadline. The first failure is kept in broken_ and thrown again by every later receive.
 */
#include "core/recording/ffmpeg_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/recording/audio_file_reader.h"
#include "core/recording/decoder_pipe.h"

extern char** environ;

namespace orvelune {

namespace {

// Where the decoding program is, from where this program is: libexec/orvelune
// beside its bin folder (in the build tree too), or its own folder.
std::string find_program() {
    // An unreadable link gives an empty path, which open_with_ffmpeg answers with nullptr instead
    // of an error.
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

// The search runs once, on the first call from whichever thread, and its result stays for the life
// of the program, an empty one too.
const std::string& program() {
    static std::once_flag once;
    static std::string path;
    std::call_once(once, [] { path = find_program(); });
    return path;
}

// Owns the child process and the read end of the pipe. The cancel flag is only borrowed: it may be
// null, otherwise it must outlive this object.
class FfmpegProcess : public Decoder {
public:
    FfmpegProcess(pid_t pid, int pipe, const std::atomic<bool>* cancel) : pid_(pid), pipe_(pipe), cancel_(cancel) {}
    ~FfmpegProcess() override {
        ::close(pipe_);
        // Does nothing if the child was already reaped; otherwise a decoder dropped halfway
        // through the file would leave its process behind.
        end_process();
    }

    // The first message: whether FFmpeg took the file.
    bool opened() {
        const DecoderMessage tag = receive_tag();
        if (tag == DecoderMessage::unknown) return false;
        if (tag == DecoderMessage::failed) fail(receive_text());
        if (tag != DecoderMessage::opened) garbled();
        // The fields come in a fixed order and as raw bytes, so their order and widths here must
        // match what the decoding program writes.
        int64_t declared = 0;
        receive(&sample_rate_, sizeof sample_rate_);
        receive(&channels_, sizeof channels_);
        receive(&declared, sizeof declared);
        format_ = receive_text();
        // A negative count stands for a length the file does not declare, and leaves
        // declared_frames_ empty.
        if (declared >= 0) declared_frames_ = declared;
        // Must hold before the first read: receive_samples takes a remainder by channels_, which
        // would be a division by zero.
        if (channels_ < 1 || sample_rate_ < 1) throw AudioFileError("its audio stream has no sound");
        return true;
    }

    const std::string& format() const override { return format_; }
    int sample_rate() const override { return sample_rate_; }
    int channels() const override { return channels_; }
    std::optional<int64_t> declared_frames() const override { return declared_frames_; }
    DecodingDamage damage() const override { return damage_; }

    int64_t read(double* interleaved, int64_t frames) override {
        int64_t done = 0;
        while (done < frames) {
            // Only an emptied buffer asks for another message, so a read smaller than a message
            // leaves the rest for the next call.
            if (pending_at_ == pending_.size()) {
                // Sound received before a failure is given first; the
                // failure comes with the next read.
                try {
                    // Once the end message has come, the pipe is not read again and further reads
                    // return 0.
                    if (ended_ || !receive_samples()) break;
                } catch (const AudioFileError&) {
                    // With nothing delivered yet the failure goes straight to the caller.
                    // Otherwise it is dropped here, and the next read gets it again from broken_.
                    if (done == 0) throw;
                    break;
                }
            }
            done += take_pending(pending_, pending_at_, channels_, interleaved + size_t(done) * size_t(channels_),
                                 frames - done);
        }
        return done;
    }

private:
    // The process's word on why the file cannot be read (further).
    [[noreturn]] void fail(const std::string& why) {
        // A decoder out of memory says nothing about the file, so this one text becomes a
        // DecoderFailure instead of an AudioFileError.
        if (why == DECODER_MEMORY_TEXT) broken(why);
        broken_ = std::make_exception_ptr(AudioFileError(why));
        std::rethrow_exception(broken_);
    }

    // Takes one step of the stream: samples fill pending_ and give true, the end gives false, a
    // failure throws. A damage report may come only directly before the end.
    bool receive_samples() {
        pending_.clear();
        pending_at_ = 0;
        DecoderMessage tag = receive_tag();
        if (tag == DecoderMessage::damaged) {
            uint8_t cut = 0;
            receive(&damage_.packets, sizeof damage_.packets);
            receive(&damage_.first_s, sizeof damage_.first_s);
            receive(&cut, sizeof cut);
            // The seconds are tested as "not (at least 0 and finite)" so that NaN, which fails
            // every comparison, is refused too.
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
        if (tag != DecoderMessage::samples) garbled();
        uint32_t count = 0;
        receive(&count, sizeof count);
        // Checked before the buffer grows, in 64 bits so that the product cannot wrap. Only whole
        // frames pass: with 2 channels a count of 7 leaves a remainder of 1 and is refused.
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
        // Any byte can arrive here; the callers compare it with the tags they expect and send the
        // rest to garbled.
        return DecoderMessage(tag);
    }

    std::string receive_text() {
        uint32_t size = 0;
        receive(&size, sizeof size);
        // Bounds the allocation, as the size comes from the other process.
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
        // Stored before it is thrown, so that receive can repeat it instead of reading on in the
        // middle of a message.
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
            // Waits at most 100 ms at a time, so a cancel is noticed soon even while the decoder
            // sends nothing.
            const int polled = poll(&ready, 1, 100);
            if (cancel_ && cancel_->load()) broken("stopped");
            if (polled < 0 && errno != EINTR) broken(std::strerror(errno));
            if (polled <= 0) {
                // Counted from the last bytes that arrived, not from the start of the message: a
                // slow decoder may take longer in all, as long as something keeps coming.
                if (std::chrono::steady_clock::now() - last >= std::chrono::seconds(DECODER_DEADLINE_SECONDS)) {
                    end_process();
                    broken("the decoder stopped making progress for " + std::to_string(DECODER_DEADLINE_SECONDS) +
                           " s");
                }
                continue;
            }
            const ssize_t got = ::read(pipe_, at, size);
            if (got < 0 && errno == EINTR) continue;
            // A read of 0 bytes means that the write end is closed. That works only because
            // open_with_ffmpeg closes its own copy of that end after the spawn.
            if (got <= 0) broken(gone());
            at += got;
            size -= size_t(got);
            last = std::chrono::steady_clock::now();
        }
    }

    // Why the pipe ended before the sound did.
    std::string gone() {
        // The exit status tells a crash from an ordinary exit; -1 means the process had been
        // reaped before.
        const int status = reap();
        if (status >= 0 && WIFSIGNALED(status)) {
            return "the decoder crashed (signal " + std::to_string(WTERMSIG(status)) + ")";
        }
        return "the decoder ended without a word";
    }

    void end_process() {
        if (pid_ <= 0) return;  // kill(-1) would reach every process
        kill(pid_, SIGKILL);
        reap();
    }

    int reap() {
        if (pid_ <= 0) return -1;
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // The system may give a reaped process's number to another one, so it must not be
        // signalled or waited for again.
        pid_ = -1;
        return status;
    }

    pid_t pid_;
    int pipe_;
    const std::atomic<bool>* cancel_;
    std::string format_;
    int32_t sample_rate_ = 0;
    int32_t channels_ = 0;
    std::optional<int64_t> declared_frames_;
    DecodingDamage damage_;
    std::vector<float> received_;
    std::vector<double> pending_;  // interleaved
    size_t pending_at_ = 0;
    bool ended_ = false;
    std::exception_ptr broken_;
};

}  // namespace

// Gives nullptr both when the decoding program is not found and when it does not know the file.
// `fd` stays the caller's to close.
std::unique_ptr<Decoder> open_with_ffmpeg(int fd, const std::string& name, const std::atomic<bool>* cancel) {
    const std::string& path = program();
    if (path.empty()) return nullptr;
    int ends[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy that dup2
    // makes for the child does not carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) throw AudioFileError(std::strerror(errno));
    // Room for a few chunks of samples: fewer switches between the processes.
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // Comes after both dup2 actions, since they run in the order added and their sources are
    // usually among the descriptors closed here.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<char*> words = {const_cast<char*>(path.c_str()), const_cast<char*>(name.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // posix_spawn returns its error number instead of setting errno. No decoder owns the read end
    // yet, so it is closed by hand.
    if (spawned != 0) {
        ::close(ends[0]);
        throw AudioFileError(std::string("the decoder could not be started: ") + std::strerror(spawned));
    }
    // From here the decoder owns the pipe and the process: if opened returns false or throws, its
    // destructor closes the one and ends the other.
    auto decoder = std::make_unique<FfmpegProcess>(pid, ends[0], cancel);
    if (!decoder->opened()) return nullptr;
    return decoder;
}

}  // namespace orvelune
