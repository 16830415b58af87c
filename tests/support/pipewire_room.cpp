#include "pipewire_room.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "virtual_room.h"

extern char** environ;

namespace orvelune::testing {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* SINK_NAME = "orvelune_room";
constexpr const char* SPEAKERS_NAME = "orvelune_speakers";
constexpr int SAMPLE_RATE_HZ = 44100;
// Well above the half second the stack takes on an idle machine, for a
// machine busy compiling.
constexpr milliseconds READY_DEADLINE{20000};

const char* const PROGRAMS[] = {"pipewire", "wireplumber", "pipewire-pulse", "pw-play",
                                "pactl",    "dbus-daemon", "setpriv"};

// PipeWire's ALSA plugin as the pipewire-alsa package installs it, or, on
// machines that keep PulseAudio (which that package conflicts with), as
// scripts/pipewire-test-setup.sh unpacks it.
const char* const PLUGIN_DIRS[] = {"/usr/lib/x86_64-linux-gnu/alsa-lib", "/usr/lib/aarch64-linux-gnu/alsa-lib",
                                   "/usr/lib64/alsa-lib", "/usr/lib/alsa-lib", UNPACKED_PIPEWIRE_ALSA};
constexpr const char* PCM_PLUGIN = "libasound_module_pcm_pipewire.so";
constexpr const char* CTL_PLUGIN = "libasound_module_ctl_pipewire.so";

// The variables this process gets while the room lives; the daemons get
// more (child_environment()).
const char* const CLIENT_VARIABLES[] = {"PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "PULSE_SERVER", "ALSA_CONFIG_PATH"};

bool on_path(const std::string& program) {
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::filesystem::path> plugin_dir() {
    for (const char* dir : PLUGIN_DIRS) {
        if (std::filesystem::exists(std::filesystem::path(dir) / PCM_PLUGIN)) return std::filesystem::path(dir);
    }
    return std::nullopt;
}

// A server is ready for clients once its socket accepts a connection; the
// socket file alone appears a moment before that.
bool accepts_connections(const std::filesystem::path& socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_path.string();
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// What a pactl command line prints, its last newline cut.
std::string pactl_output(const std::string& arguments) {
    FILE* out = popen(("timeout 5 pactl " + arguments + " 2>/dev/null").c_str(), "r");
    if (!out) return "";
    std::string text;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, out)) text += buffer;
    pclose(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string default_source() {
    return pactl_output("get-default-source");
}

// True while `pid` runs; reaps it and forgets it once it has ended.
bool alive(pid_t& pid) {
    if (pid <= 0) return false;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
        pid = -1;
        return false;
    }
    return true;
}

void end_process(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int tries = 0; tries < 100; ++tries) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

void write_le(std::ofstream& file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

void write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples) {
    std::ofstream file(path, std::ios::binary);
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    write_le(file, 36 + data_bytes, 4);
    file.write("WAVEfmt ", 8);
    write_le(file, 16, 4);
    write_le(file, 1, 2);  // PCM
    write_le(file, 1, 2);  // mono
    write_le(file, SAMPLE_RATE_HZ, 4);
    write_le(file, SAMPLE_RATE_HZ * 2, 4);
    write_le(file, 2, 2);
    write_le(file, 16, 2);
    file.write("data", 4);
    write_le(file, data_bytes, 4);
    file.write(reinterpret_cast<const char*>(samples.data()), data_bytes);
}

}  // namespace

std::string PipeWireRoom::unavailable_reason() {
    for (const char* program : PROGRAMS) {
        if (!on_path(program)) return std::string(program) + " is not installed";
    }
    if (!plugin_dir()) {
        return "PipeWire's ALSA plugin is not installed (the pipewire-alsa package, or beside PulseAudio "
               "an unpacked copy in the build tree, which make test puts there)";
    }
    return "";
}

const char* PipeWireRoom::speakers_name() {
    return SPEAKERS_NAME;
}

PipeWireRoom::PipeWireRoom(const std::string& sink_description) {
    if (const std::string reason = unavailable_reason(); !reason.empty()) throw std::runtime_error(reason);
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelune-pipewire-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    for (const char* sub : {"config/pipewire/pipewire.conf.d", "config/wireplumber/main.lua.d",
                            "config/wireplumber/bluetooth.lua.d", "state", "pulse"}) {
        std::filesystem::create_directories(dir_ / sub);
    }
    // The speaker: a null sink, as pipewire-pulse's module-null-sink makes
    // one, present from the daemon's start.
    std::ofstream(dir_ / "config/pipewire/pipewire.conf.d/orvelune-room.conf")
        << "context.objects = [\n"
           "    { factory = adapter\n"
           "      args = {\n"
           "          factory.name = support.null-audio-sink\n"
           "          node.name = \""
        << SINK_NAME
        << "\"\n"
           "          node.description = \""
        << sink_description
        << "\"\n"
           "          media.class = \"Audio/Sink\"\n"
           "          audio.position = [ MONO ]\n"
           "          object.linger = true\n"
           "      }\n"
           "    }\n"
           "]\n";
    // The developer's sound cards, cameras and headsets stay with their own
    // session: a real microphone here would become the default source.
    std::ofstream(dir_ / "config/wireplumber/main.lua.d/51-orvelune-room.lua")
        << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
    std::ofstream(dir_ / "config/wireplumber/bluetooth.lua.d/51-orvelune-room.lua")
        << "bluez_monitor.enabled = false\n";
    // A session bus of the room's own that starts no services.
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path="
        << (dir_ / "bus").string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    // The "pipewire" PCM as pipewire-alsa defines it, its plugin named by
    // path so that an unpacked copy serves as well as an installed one. The
    // machine's ALSA default is left as it is.
    const std::filesystem::path plugins = *plugin_dir();
    std::ofstream(dir_ / "asound.conf") << "pcm_type.pipewire { lib \"" << (plugins / PCM_PLUGIN).string() << "\" }\n"
                                        << "ctl_type.pipewire { lib \"" << (plugins / CTL_PLUGIN).string() << "\" }\n"
                                        << "pcm.!pipewire {\n"
                                           "    type pipewire\n"
                                           "    hint { show on description \"PipeWire Sound Server\" }\n"
                                           "}\n"
                                           "ctl.!pipewire { type pipewire }\n";

    for (const char* name : CLIENT_VARIABLES) {
        const char* value = getenv(name);
        saved_environment_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    const char* alsa_config = getenv("ALSA_CONFIG_PATH");
    setenv("ALSA_CONFIG_PATH",
           ((alsa_config ? std::string(alsa_config) : std::string("/usr/share/alsa/alsa.conf")) + ":" +
            (dir_ / "asound.conf").string())
               .c_str(),
           1);
    setenv("PIPEWIRE_RUNTIME_DIR", dir_.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    setenv("PULSE_SERVER", ("unix:" + (dir_ / "pulse/native").string()).c_str(), 1);

    try {
        bus_ = spawn({"dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(), "--nofork", "--nopidfile"},
                     "dbus.log");
        const auto deadline = Clock::now() + READY_DEADLINE;
        while (!accepts_connections(dir_ / "bus")) {
            if (!alive(bus_) || Clock::now() > deadline)
                throw std::runtime_error("the session bus did not come up" + logs_hint());
            std::this_thread::sleep_for(milliseconds(10));
        }
        start();
    } catch (...) {
        tear_down();
        throw;
    }
}

PipeWireRoom::~PipeWireRoom() {
    tear_down();
}

void PipeWireRoom::tear_down() {
    stop();
    end_process(bus_);
    for (const auto& [name, value] : saved_environment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    saved_environment_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> PipeWireRoom::child_environment() const {
    const std::vector<std::pair<std::string, std::string>> overrides = {
        {"XDG_RUNTIME_DIR", dir_.string()},
        {"PIPEWIRE_RUNTIME_DIR", dir_.string()},
        {"PULSE_RUNTIME_PATH", (dir_ / "pulse").string()},
        {"XDG_CONFIG_HOME", (dir_ / "config").string()},
        {"XDG_STATE_HOME", (dir_ / "state").string()},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "bus").string()},
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        const bool replaced =
            name == "PIPEWIRE_REMOTE" || std::any_of(overrides.begin(), overrides.end(),
                                                     [&](const auto& override) { return override.first == name; });
        if (!replaced) environment.push_back(variable);
    }
    for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
    return environment;
}

pid_t PipeWireRoom::spawn(const std::vector<std::string>& args, const std::string& log_name) const {
    // Each helper dies with this process, so that a test that crashes or
    // times out leaves no sound server behind; setpriv execs the program, so
    // the pid is the program's own.
    std::vector<std::string> command = {"setpriv", "--pdeathsig", "KILL"};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment();
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The daemons' chatter goes to logs in the room, kept for a failure's
    // message, not to the output of whoever runs us.
    const std::string log = (dir_ / log_name).string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (failed) throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

std::string PipeWireRoom::logs_hint() const {
    // The room's directory goes with the room, so the logs' ends travel with
    // the message.
    std::string hint;
    for (const char* name : {"dbus.log", "pipewire.log", "wireplumber.log", "pipewire-pulse.log"}) {
        std::ifstream log(dir_ / name);
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) lines.push_back(line);
        if (lines.empty()) continue;
        hint += std::string("\n") + name + ":";
        for (size_t i = lines.size() > 6 ? lines.size() - 6 : 0; i < lines.size(); ++i) hint += "\n  " + lines[i];
    }
    return hint;
}

void PipeWireRoom::start() {
    const auto began = Clock::now();
    const auto deadline = began + READY_DEADLINE;
    const auto wait_for = [&](const std::function<bool()>& ready, const std::string& what) {
        while (!ready()) {
            for (const auto& [name, daemon] :
                 {std::pair{"pipewire", &pipewire_}, std::pair{"wireplumber", &wireplumber_},
                  std::pair{"pipewire-pulse", &pulse_}}) {
                if (*daemon != -1 && !alive(*daemon)) {
                    throw std::runtime_error(std::string(name) + " ended before " + what + logs_hint());
                }
            }
            if (Clock::now() > deadline) throw std::runtime_error("timed out waiting until " + what + logs_hint());
            std::this_thread::sleep_for(milliseconds(10));
        }
    };
    // A server killed leaves its socket file behind.
    std::filesystem::remove(dir_ / "pipewire-0");
    std::filesystem::remove(dir_ / "pulse/native");
    pipewire_ = spawn({"pipewire"}, "pipewire.log");
    // WirePlumber and pipewire-pulse give up at once when pipewire does not
    // answer.
    wait_for([&] { return accepts_connections(dir_ / "pipewire-0"); }, "pipewire answers");
    wireplumber_ = spawn({"wireplumber"}, "wireplumber.log");
    pulse_ = spawn({"pipewire-pulse"}, "pipewire-pulse.log");
    wait_for([&] { return accepts_connections(dir_ / "pulse/native"); }, "pipewire-pulse answers");
    // pipewire-pulse names a default source only once WirePlumber has chosen
    // the defaults, and from then on WirePlumber links new capture streams.
    wait_for([&] { return default_source() == std::string(SINK_NAME) + ".monitor"; },
             "the sink's monitor is the default source");
    start_time_ = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
}

void PipeWireRoom::stop() {
    stop_playing();
    end_process(pulse_);
    end_process(wireplumber_);
    end_process(pipewire_);
    speakers_module_.clear();
}

void PipeWireRoom::kill_pipewire() {
    for (pid_t* daemon : {&pipewire_, &pulse_}) {
        if (*daemon <= 0) continue;
        kill(*daemon, SIGKILL);
        waitpid(*daemon, nullptr, 0);
        *daemon = -1;
    }
    // WirePlumber and the players end by themselves and are reaped by the
    // next restart(); waiting for them here would hold up a caller that kills
    // from the event loop.
}

void PipeWireRoom::restart() {
    stop();
    start();
}

void PipeWireRoom::pause() {
    for (const pid_t daemon : {pipewire_, pulse_}) {
        if (daemon > 0) kill(daemon, SIGSTOP);
    }
}

void PipeWireRoom::resume() {
    for (const pid_t daemon : {pipewire_, pulse_}) {
        if (daemon > 0) kill(daemon, SIGCONT);
    }
}

void PipeWireRoom::play_tone(double freq_hz, double amplitude, double seconds, bool into_speakers) {
    players_.erase(std::remove_if(players_.begin(), players_.end(), [](pid_t player) { return !alive(player); }),
                   players_.end());
    const std::filesystem::path clip = dir_ / ("clip" + std::to_string(clip_count_++) + ".wav");
    write_wav(clip, sine_samples(freq_hz, amplitude, seconds));
    players_.push_back(
        spawn({"pw-play", "--target", into_speakers ? SPEAKERS_NAME : SINK_NAME, clip.string()}, "players.log"));
}

void PipeWireRoom::plug_speakers(const std::string& description) {
    // Quoted once for the shell, once for the module's arguments and once
    // for the sink's properties.
    if (description.find_first_of("'\"$`\\") != std::string::npos)
        throw std::invalid_argument("no quotes, $, ` or \\ in the description");
    speakers_module_ = pactl_output(std::string("load-module module-null-sink sink_name=") + SPEAKERS_NAME +
                                    " channels=1 \"sink_properties=\\\"device.description='" + description + "'\\\"\"");
    if (speakers_module_.empty()) throw std::runtime_error("pipewire-pulse could not load the speakers" + logs_hint());
    pactl_output(std::string("set-default-sink ") + SINK_NAME);
    pactl_output(std::string("set-default-source ") + SINK_NAME + ".monitor");
    const auto deadline = Clock::now() + READY_DEADLINE;
    while (pactl_output("list short sinks").find(SPEAKERS_NAME) == std::string::npos ||
           default_source() != std::string(SINK_NAME) + ".monitor") {
        if (Clock::now() > deadline) throw std::runtime_error("the speakers did not appear" + logs_hint());
        std::this_thread::sleep_for(milliseconds(10));
    }
}

void PipeWireRoom::unplug_speakers() {
    if (speakers_module_.empty()) throw std::runtime_error("the speakers are not plugged in");
    pactl_output("unload-module " + speakers_module_);
    speakers_module_.clear();
}

void PipeWireRoom::stop_playing() {
    for (pid_t& player : players_) end_process(player);
    players_.clear();
}

}  // namespace orvelune::testing
