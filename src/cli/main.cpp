// The `orvelune` on the path: the command line itself, and the way to the
// window program. It links no GUI library, so `orvelune analyze` starts in a
// few milliseconds; a run that draws pictures, and the window program, go on
// in orvelune-window, which it becomes with the same arguments.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/analyze/analyze_command.h"
#include "core/util/text_util.h"

namespace {

// Beside this program in the build tree; in LIBEXECDIR/orvelune once installed.
std::string window_program() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path here = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path beside = here / "orvelune-window";
    if (access(beside.c_str(), X_OK) == 0) return beside.string();
    return (here / ".." / "libexec" / "orvelune" / "orvelune-window").lexically_normal().string();
}

// Where Qt would find no display to open the window on. A platform chosen by
// QT_QPA_PLATFORM is Qt's to judge.
bool without_display() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return !set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY");
}

bool draws_pictures(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (word == "--") return false;
        if (word == "--timeline" || word.rfind("--timeline=", 0) == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && orvelune::is_command_word(words.front()) && !draws_pictures(words)) {
        const orvelune::StopSignals stop_signals;
        return orvelune::run_command_line_on_standard_streams(words, nullptr, stop_signals);
    }
    if (!words.empty() && !orvelune::is_command_word(words.front())) {
        std::cerr << "orvelune: unknown " << (words.front()[0] == '-' ? "option" : "command") << " '"
                  << orvelune::terminal_text(words.front())
                  << "'; usage: orvelune [analyze [OPTION...] FILE... | --help | --version]\n";
        return 2;
    }
    if (words.empty() && without_display()) {
        std::cerr << "orvelune: no display to show the window on (DISPLAY is not set); "
                     "orvelune analyze FILE... analyzes recordings without one\n";
        return 1;
    }
    const std::string window = window_program();
    execv(window.c_str(), argv);
    std::cerr << "orvelune: cannot start " << window << ": " << std::strerror(errno) << std::endl;
    return 127;
}
