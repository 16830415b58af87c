/*
 * Builds a private sound server in a temporary directory and plays clips into its null sinks,
 * whose monitors serve as microphones. The constructor writes the configuration, points the
 * environment at it and starts PulseAudio, or hands over to a PipeWireRoom. Most operations then
 * take one of two paths, depending on whether pipewire_ is set. Clips and control commands run as
 * child processes that find the server through the inherited environment, so the variables must be
 * set before anything is spawned. Every child pid is kept until it has been waited for.
 */
#include "virtual_room.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "pipewire_room.h"
#include "tones.h"

extern char** environ;

namespace orvelune::testing {

namespace {

constexpr const char* SINK_NAME = "orvelune_room";
const char* second_sink_name() {
    return VirtualRoom::on_pipewire() ? PipeWireRoom::speakers_name() : "orvelune_room_b";
}
constexpr double SAMPLE_RATE_HZ = 44100.0;

// Starts a program found on PATH and returns its pid without waiting; the caller must reap it. The
// argument pointers borrow from `args`, which outlives the call, and the list must end in a null
// pointer.
pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The helpers' own chatter would mix into the output of whoever runs us.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

// Asks politely first: up to 100 polls 20 ms apart, about two seconds, then SIGKILL. The guard
// matters because kill() with 0 or -1 would signal a whole process group or every process it may
// reach.
void end_process(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

// The sample count is cut to a whole number: 0.5 s gives 22050 samples.
std::vector<int16_t> sine_samples(double freq_hz, double amplitude, double seconds) {
    return testing::tone_frame({{freq_hz, amplitude}}, size_t(seconds * SAMPLE_RATE_HZ), SAMPLE_RATE_HZ);
}

// Decided once per process, so all rooms use the same server. The environment variable wins;
// otherwise PipeWire is chosen when the shell finds no pulseaudio command.
bool VirtualRoom::on_pipewire() {
    static const bool pipewire = [] {
        const char* chosen = getenv("ORVELUNE_TEST_ROOM");
        if (chosen && std::string(chosen) == "pipewire") return true;
        if (chosen && std::string(chosen) == "pulseaudio") return false;
        return std::system("command -v pulseaudio >/dev/null 2>&1") != 0;
    }();
    return pipewire;
}

VirtualRoom::VirtualRoom(Options options) : options_(options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelune-room-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    std::ofstream config(dir_ / "room.pa");
    config << "load-module module-native-protocol-unix socket=" << (dir_ / "native").string() << " auth-anonymous=1\n"
           << "load-module module-null-sink sink_name=" << SINK_NAME
           << " rate=44100 channels=1 sink_properties=device.description=Room\n"
           << "set-default-sink " << SINK_NAME << "\n"
           << "set-default-source " << SINK_NAME << ".monitor\n";
    if (options_.two_microphones) {
        config << "load-module module-null-sink sink_name=" << second_sink_name()
               << " rate=44100 channels=1 sink_properties=device.description=Speakers\n";
    }
    // ALSA's default is this room's server, whatever the machine makes its
    // default (PipeWire's, where pipewire-alsa is installed).
    std::ofstream alsa(dir_ / "asound.conf");
    alsa << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    // Gives each microphone its own ALSA name: orvelune_mic_a records from orvelune_room.monitor,
    // orvelune_mic_b from the second sink's monitor.
    if (options_.two_microphones) {
        for (const auto& [device, sink] :
             {std::pair{"orvelune_mic_a", SINK_NAME}, {"orvelune_mic_b", second_sink_name()}}) {
            alsa << "pcm." << device << " { type pulse; device \"" << sink << ".monitor\" }\n";
        }
    }
    alsa.close();
    if (const char* previous = getenv("ALSA_CONFIG_PATH")) previous_alsa_config_ = previous;
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + (dir_ / "asound.conf").string()).c_str(), 1);
    // Puts the buffered text on disk before start_daemon() passes the file to pulseaudio.
    config.close();
    if (on_pipewire()) {
        pipewire_ = std::make_unique<PipeWireRoom>("Room");
        if (options_.two_microphones) pipewire_->plug_speakers("Speakers");
        return;
    }
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + (dir_ / "native").string()).c_str(), 1);
    start_daemon();
}

// The order matters: a daemon held by SIGSTOP would not act on SIGTERM until continued, so it is
// resumed before it is stopped. The directory goes last because it holds the socket and the clips.
VirtualRoom::~VirtualRoom() {
    stop_playing();
    resume_daemon();
    stop_daemon();
    pipewire_.reset();  // gives back the variables it set
    if (previous_alsa_config_.empty())
        unsetenv("ALSA_CONFIG_PATH");
    else
        setenv("ALSA_CONFIG_PATH", previous_alsa_config_.c_str(), 1);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void VirtualRoom::start_daemon() {
    if (pipewire_) {
        pipewire_->restart();  // what a kill left behind, too
        if (options_.two_microphones) pipewire_->plug_speakers("Speakers");
        return;
    }
    // The loop below takes this socket's existence as the sign of life, so one left by a killed
    // daemon must go first.
    std::filesystem::remove(dir_ / "native");
    // Staying in the foreground keeps the spawned pid the daemon's own, which the later signals
    // and waits rely on. Without an idle limit it also survives stretches with no client.
    daemon_ = spawn({"pulseaudio", "-n", "-F", (dir_ / "room.pa").string(), "--daemonize=no", "--exit-idle-time=-1",
                     "--disallow-exit", "--use-pid-file=no",
                     options_.shared_memory ? "--disable-shm=no" : "--disable-shm=yes",
                     "--log-target=file:" + (dir_ / "daemon.log").string()});
    // Waits up to 250 times 20 ms, about five seconds, for the socket, then 200 ms more for the
    // rest of the start.
    for (int tries = 0; tries < 250; ++tries) {
        if (std::filesystem::exists(dir_ / "native")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the sound daemon did not come up; see " + (dir_ / "daemon.log").string());
}

void VirtualRoom::stop_daemon() {
    if (pipewire_) pipewire_->stop();
    end_process(daemon_);
    daemon_ = -1;
}

// SIGKILL leaves the daemon no chance to clean up, as in a crash. Setting daemon_ to -1 keeps
// later calls from signalling a pid that may have been reused.
void VirtualRoom::kill_daemon() {
    if (pipewire_) pipewire_->kill_pipewire();
    if (daemon_ <= 0) return;
    kill(daemon_, SIGKILL);
    waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
}

// The process and its socket stay in place, but nothing answers until resume_daemon().
void VirtualRoom::pause_daemon() {
    if (pipewire_) pipewire_->pause();
    if (daemon_ > 0) kill(daemon_, SIGSTOP);
}

void VirtualRoom::resume_daemon() {
    if (pipewire_) pipewire_->resume();
    if (daemon_ > 0) kill(daemon_, SIGCONT);
}

// Returns while the clip is still playing, so successive calls overlap. Sink 0 is the first one;
// any other number means the second.
void VirtualRoom::play(const std::vector<int16_t>& samples, int sink) {
    // Players that have finished are reaped, so a long run does not pile
    // them up.
    players_.erase(std::remove_if(players_.begin(), players_.end(),
                                  [](pid_t player) { return waitpid(player, nullptr, WNOHANG) == player; }),
                   players_.end());
    // The counter gives each clip its own file, since an earlier player may still be reading its
    // own.
    const std::filesystem::path clip = dir_ / ("clip" + std::to_string(clip_count_++) + ".raw");
    std::ofstream file(clip, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
    file.close();
    players_.push_back(spawn({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=1",
                              std::string("--device=") + (sink == 0 ? SINK_NAME : second_sink_name()), clip.string()}));
}

void VirtualRoom::play_tone(double freq_hz, double amplitude, double seconds) {
    play(sine_samples(freq_hz, amplitude, seconds));
}

// `amplitude` is the standard deviation, not the peak, and the same seed repeats the same noise.
void VirtualRoom::play_noise(double amplitude, double seconds, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, amplitude);
    std::vector<int16_t> samples(static_cast<size_t>(seconds * SAMPLE_RATE_HZ));
    for (int16_t& sample : samples) sample = static_cast<int16_t>(std::lround(noise(generator)));
    play(samples);
}

namespace {

// Counts newlines. It gives -1 only when the pipe cannot be opened; a command that fails without
// output counts as 0.
int lines_of_command(const char* command) {
    FILE* list = popen(command, "r");
    if (!list) return -1;
    int lines = 0;
    for (int c; (c = fgetc(list)) != EOF;) lines += c == '\n';
    pclose(list);
    return lines;
}

}  // namespace

// Counts the streams of the whole server, not just those started by play().
int VirtualRoom::playback_streams() const {
    return lines_of_command("pactl list short sink-inputs 2>/dev/null");
}

int VirtualRoom::capture_streams() const {
    return lines_of_command("pactl list short source-outputs 2>/dev/null");
}

// PulseAudio unloads by module number, so the number is cut from the listing: a line starting "7",
// tab, "module-null-sink" yields "7".
void VirtualRoom::unplug_second_sink() {
    if (pipewire_) {
        pipewire_->unplug_speakers();
        return;
    }
    FILE* list = popen("pactl list short modules 2>/dev/null", "r");
    if (!list) throw std::runtime_error("pactl could not list the modules");
    std::string module;
    char line[1024];
    while (fgets(line, sizeof line, list)) {
        const std::string text = line;
        if (text.find(std::string("sink_name=") + second_sink_name()) != std::string::npos) {
            module = text.substr(0, text.find('\t'));
        }
    }
    pclose(list);
    if (module.empty()) throw std::runtime_error("the second sink is not loaded");
    const pid_t pactl = spawn({"pactl", "unload-module", module});
    // Waiting here means the unload request has been answered by the time the call returns.
    int status = 0;
    waitpid(pactl, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("pactl could not unload the sink");
}

// Acts on the first sink's monitor, so recordings change in level while the clips are played as
// before.
void VirtualRoom::set_microphone_gain_db(double gain_db) {
    const pid_t pactl =
        spawn({"pactl", "set-source-volume", std::string(SINK_NAME) + ".monitor", std::to_string(gain_db) + "dB"});
    int status = 0;
    waitpid(pactl, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("pactl could not set the gain");
}

// A player that has already finished is simply reaped by the first poll in end_process().
void VirtualRoom::stop_playing() {
    for (pid_t player : players_) end_process(player);
    players_.clear();
}

}  // namespace orvelune::testing
