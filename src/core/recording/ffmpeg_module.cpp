#include "core/recording/ffmpeg_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace orvelune {

namespace {

// Where the module is, from where the program is: libexec/orvelune beside
// its bin folder (in the build tree too), or its own folder for the window
// program there.
OpenFfmpegDecoder load_module() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return nullptr;
    const std::filesystem::path folders[] = {self.parent_path() / ".." / "libexec" / "orvelune", self.parent_path()};
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path module = folder / "orvelune-ffmpeg.so";
        if (!std::filesystem::exists(module, error)) continue;
        void* handle = dlopen(module.lexically_normal().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) continue;
        if (void* open = dlsym(handle, OPEN_FFMPEG_DECODER)) return reinterpret_cast<OpenFfmpegDecoder>(open);
        dlclose(handle);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Decoder> open_with_ffmpeg(int fd, const std::string& name) {
    static std::once_flag once;
    static OpenFfmpegDecoder open = nullptr;
    std::call_once(once, [] { open = load_module(); });
    if (!open) return nullptr;
    return std::unique_ptr<Decoder>(open(fd, name.c_str()));
}

}  // namespace orvelune
