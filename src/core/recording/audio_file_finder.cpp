#include "core/recording/audio_file_finder.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace orvelune {

namespace fs = std::filesystem;

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> read_extensions() {
    // Names a format goes by besides the one libsndfile gives it; header-less
    // raw sound cannot be read without being told its layout.
    std::vector<std::string> extensions = {"aif", "aifc", "mp3", "mp2", "ogg", "opus", "snd"};
    // What FFmpeg's libraries read beside it: music stores' and rippers'
    // formats, and the sound of video files. Its image and subtitle formats
    // are no recordings, so its own list is not taken whole.
    for (const char* extension :
         {"m4a",  "m4b", "mp4", "m4v", "mov", "aac",  "adts", "alac", "wma", "asf", "wmv", "wv",  "ac3",
          "eac3", "ec3", "ape", "mka", "mkv", "webm", "weba", "dts",  "tta", "mpc", "3gp", "avi", "spx"}) {
        extensions.push_back(extension);
    }
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) != 0 || !info.extension) continue;
        const std::string extension = lower(info.extension);
        if (extension != "raw") extensions.push_back(extension);
    }
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    return extensions;
}

bool hidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name[0] == '.';
}

void walk(const fs::path& folder, FolderWalk& found) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        found.unreadable.push_back(folder.string() + ": " + error.message());
        return;
    }
    std::vector<fs::path> folders;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) {
            found.unreadable.push_back(folder.string() + ": " + error.message());
            break;
        }
        const fs::directory_entry& entry = *entries;
        if (hidden(entry.path())) continue;
        std::error_code kind_error;
        if (entry.is_symlink(kind_error)) {
            // A link to a file is read; a link to a folder is not followed.
            if (!fs::is_directory(entry.path(), kind_error) && has_audio_extension(entry.path().string())) {
                found.files.push_back(entry.path().string());
            }
            continue;
        }
        if (entry.is_directory(kind_error)) {
            folders.push_back(entry.path());
        } else if (has_audio_extension(entry.path().string())) {
            found.files.push_back(entry.path().string());
        } else {
            found.skipped.push_back(entry.path().string());
        }
    }
    for (const fs::path& inner : folders) walk(inner, found);
}

}  // namespace

const std::vector<std::string>& audio_extensions() {
    static const std::vector<std::string> extensions = read_extensions();
    return extensions;
}

bool has_audio_extension(const std::string& path) {
    const std::string extension = lower(fs::path(path).extension().string());
    if (extension.size() < 2) return false;
    const std::vector<std::string>& known = audio_extensions();
    return std::binary_search(known.begin(), known.end(), extension.substr(1));
}

FolderWalk walk_folder(const std::string& folder) {
    FolderWalk found;
    walk(fs::path(folder), found);
    std::sort(found.files.begin(), found.files.end());
    std::sort(found.skipped.begin(), found.skipped.end());
    return found;
}

bool is_folder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace orvelune
