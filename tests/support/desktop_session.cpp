/*
 * Starts Xvfb, then dbus-daemon, and points this process's environment at them. Each child reports
 * its display number or bus address through a pipe, and the constructor blocks until that line
 * arrives, so the variables are set only from what a started server wrote. The destructor ends the
 * bus before the display.
 */
#include "support/desktop_session.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace orvelune::testing {

namespace {

// Starts `argv` with its standard error silenced and reads one line from
// the descriptor it writes `fd_flag` to.
std::pair<pid_t, std::string> spawn_reading_line(std::vector<std::string> argv, const std::string& fd_flag) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    // The child inherits the write end under the same number: with descriptor 5, the empty flag
    // yields the separate argument "5" after -displayfd, while the bus gets "--print-address=5".
    argv.push_back(fd_flag + std::to_string(pipe_fds[1]));
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy left open, the read below would never see end of file if the child
    // exited without writing a line.
    close(pipe_fds[1]);
    if (failed) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    std::string line;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipe_fds[0]);
    if (line.empty()) throw std::runtime_error(argv[0] + " did not start");
    return {pid, line};
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

DesktopSession::DesktopSession() {
    auto [display, number] =
        spawn_reading_line({"Xvfb", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-displayfd"}, "");
    display_ = display;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    try {
        auto [bus, address] = spawn_reading_line({"dbus-daemon", "--session", "--nofork"}, "--print-address=");
        bus_ = bus;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    } catch (...) {
        // No destructor runs when a constructor throws, so the display is ended here.
        end(display_);
        throw;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
}

DesktopSession::~DesktopSession() {
    end(bus_);
    end(display_);
}

}  // namespace orvelune::testing
