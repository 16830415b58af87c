// A quiet terminal: started from a terminal, the program writes no library
// chatter from PortAudio probing its host APIs (ALSA's configuration errors,
// JACK's attempts to reach a server), with or without a sound server, while
// its own line naming the microphone still comes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/scratch_dir.h"
#include "support/virtual_room.h"

#ifndef ORVELUNE_BINARY
#error "ORVELUNE_BINARY must name the program to start"
#endif

extern char** environ;

namespace orvelune {
namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

constexpr const char* DEVICE_LINE = "[AudioStream] Using device: ";
constexpr const char* NO_DEVICE_LINE = "[AudioStream] No input device found.";

struct ProgramRun {
    std::vector<std::string> out;
    std::vector<std::string> err;
    int status = 0;
};

std::vector<std::string> lines_in(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool names_microphone(const std::vector<std::string>& out) {
    return std::any_of(out.begin(), out.end(), [](const std::string& line) {
        return line.rfind(DEVICE_LINE, 0) == 0 || line == NO_DEVICE_LINE;
    });
}

// What alsa-lib, libjack and the ALSA plugins write while PortAudio probes.
std::vector<std::string> probe_chatter(const std::vector<std::string>& err) {
    static const std::regex chatter(R"(^ALSA lib |jack|Cannot connect to server)", std::regex::icase);
    std::vector<std::string> found;
    for (const std::string& line : err) {
        if (std::regex_search(line, chatter)) found.push_back(line);
    }
    return found;
}

std::string first_lines(const std::vector<std::string>& lines, size_t count = 8) {
    std::string text;
    for (size_t i = 0; i < std::min(count, lines.size()); ++i) text += "\n  " + lines[i];
    return text;
}

// Runs the program offscreen in the working directory with `variables` set
// on top of this process's environment, until a moment after it has named
// its microphone, then ends it as the end of a session would.
ProgramRun run_program(const std::filesystem::path& dir, Variables variables) {
    variables.emplace_back("QT_QPA_PLATFORM", "offscreen");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(variables.begin(), variables.end(), [&](const auto& set) { return set.first == name; })) {
            environment.push_back(variable);
        }
    }
    for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string out_file = (dir / "stdout.txt").string();
    const std::string err_file = (dir / "stderr.txt").string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(ORVELUNE_BINARY), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, ORVELUNE_BINARY, &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    ProgramRun run;
    if (failed) {
        run.status = -1;
        return run;
    }

    // Start-up takes about a second, far longer under the sanitizers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool ended = false;
    while (!names_microphone(lines_in(out_file)) && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &run.status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        // Whatever comes late from the probing comes within this.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, SIGTERM);
        for (int tries = 0; tries < 100 && !ended; ++tries) {
            ended = waitpid(pid, &run.status, WNOHANG) == pid;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &run.status, 0);
        }
    }
    run.out = lines_in(out_file);
    run.err = lines_in(err_file);
    return run;
}

void expect_quiet_start(const ProgramRun& run) {
    ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM)
        << "the program did not run until it was ended; its standard error began:" << first_lines(run.err);
    EXPECT_TRUE(names_microphone(run.out)) << "standard output:" << first_lines(run.out);
    const std::vector<std::string> chatter = probe_chatter(run.err);
    EXPECT_TRUE(chatter.empty()) << chatter.size() << " lines of library chatter, beginning:" << first_lines(chatter);
}

TEST(QuietStart, WithoutASoundServerTheTerminalShowsNoProbingChatter) {
    testing::ScratchDir scratch;
    // A runtime directory of its own, empty, so that no server of the
    // desktop running the test is found through it.
    const std::filesystem::path runtime = scratch.path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const ProgramRun run = run_program(scratch.path(), {{"PULSE_SERVER", "unix:/nonexistent/orvelune-no-sound-server"},
                                                        {"XDG_RUNTIME_DIR", runtime.string()},
                                                        {"PIPEWIRE_RUNTIME_DIR", runtime.string()}});
    expect_quiet_start(run);
}

TEST(QuietStart, WithPulseAudioTheTerminalShowsNoProbingChatterAndTheMicrophoneIsNamed) {
    testing::ScratchDir scratch;
    testing::VirtualRoom room;  // its server is found through this process's environment
    const ProgramRun run = run_program(scratch.path(), {});
    expect_quiet_start(run);
    EXPECT_TRUE(std::any_of(run.out.begin(), run.out.end(),
                            [](const std::string& line) { return line.rfind(DEVICE_LINE, 0) == 0; }))
        << "standard output:" << first_lines(run.out);
}

}  // namespace
}  // namespace orvelune
