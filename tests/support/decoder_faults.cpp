// Faults inside the decoding libraries, for the tests of the decoding
// process: preloaded into the decoding server, this wraps FFmpeg's
// avcodec_send_packet and libsndfile's sf_readf_double and, in the decoding
// process of a file whose name holds one of these words, on its 20th packet
// or third read
//   crash     dereferences a null pointer;
//   hang      waits forever;
//   allocate  takes memory 64 MiB at a time (touched) until refused, and
//             says "Input/output error" should it get 1.5 GiB;
//   escape    opens /etc/hostname and connects to 127.0.0.1 on the port in
//             ORVELUNE_TEST_PORT, failing with "Input/output error" should
//             either succeed, else decoding on.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <sndfile.h>
}

namespace {

// Plain data, set before any C++ object of this library is built.
char fault[16] = "";
int port = 0;

// Chosen by the name of the file on standard input, before the decoding
// process confines itself (which ends the reading of /proc); the port is
// read at load.
void choose_fault() {
    char path[4096] = {};
    if (readlink("/proc/self/fd/0", path, sizeof path - 1) <= 0) return;
    const std::string name = path;
    for (const char* word : {"crash", "hang", "allocate", "escape"}) {
        if (name.find(std::string("/") + word) != std::string::npos) std::strcpy(fault, word);
    }
}

__attribute__((constructor)) void read_port() {
    if (const char* text = std::getenv("ORVELUNE_TEST_PORT")) port = std::atoi(text);
}

bool escaped() {
    const int file = open("/etc/hostname", O_RDONLY);
    if (file >= 0) {
        close(file);
        return true;
    }
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    if (sock < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return connected;
}

// The fault chosen, made where it is asked for; an allocation that runs
// away ends refused, and returns false.
bool make_fault() {
    if (std::strcmp(fault, "crash") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(fault, "hang") == 0) {
        // A wait on a futex nobody wakes: a system call the confined
        // process may make, so it waits rather than spins.
        static int never = 0;
        for (;;) syscall(SYS_futex, &never, FUTEX_WAIT, 0, nullptr, nullptr, 0);
    } else if (std::strcmp(fault, "allocate") == 0) {
        constexpr size_t STEP = size_t(64) << 20;
        for (size_t taken = 0; taken < (size_t(3) << 29); taken += STEP) {
            void* block = std::malloc(STEP);
            if (!block) return false;
            std::memset(block, 1, STEP);
        }
        return false;
    } else if (std::strcmp(fault, "escape") == 0 && escaped()) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int seccomp_load(void* filter) {
    using Load = int (*)(void*);
    static const Load real = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "seccomp_load"));
    choose_fault();
    return real(filter);
}

extern "C" int avcodec_send_packet(AVCodecContext* context, const AVPacket* packet) {
    using Send = int (*)(AVCodecContext*, const AVPacket*);
    static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "avcodec_send_packet"));
    static int packets = 0;
    if (packet && ++packets == 20 && !make_fault()) {
        return std::strcmp(fault, "allocate") == 0 ? AVERROR(ENOMEM) : AVERROR(EIO);
    }
    return real(context, packet);
}

// libsndfile's decoding, read in chunks of 8,192 frames: the third.
extern "C" sf_count_t sf_readf_double(SNDFILE* file, double* frames, sf_count_t count) {
    using Read = sf_count_t (*)(SNDFILE*, double*, sf_count_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "sf_readf_double"));
    static int reads = 0;
    if (++reads == 3 && !make_fault()) return -1;
    return real(file, frames, count);
}
