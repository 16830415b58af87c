#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvelune {

// The extensions of the recordings libsndfile or FFmpeg's libraries read
// ("wav", "flac", "mp3", "ogg", "m4a", "wma", "mkv", ...), lower case,
// without the dot.
const std::vector<std::string>& audio_extensions();

// Whether the file name ends in one of audio_extensions(), in any case.
bool has_audio_extension(const std::string& path);

// What a walk through folders came upon.
struct FolderWalk {
    std::vector<std::string> files;  // the audio files, in the order of their paths' names
    // A line for each folder that could not be read: "FOLDER: reason".
    std::vector<std::string> unreadable;
    std::vector<std::string> skipped;  // files that are not audio
};

// Every audio file beneath `folder`, however deep: hidden files and folders
// (a name that starts with '.') are left out, and symbolic links to folders
// are not followed, so a link loop ends the walk there.
FolderWalk walk_folder(const std::string& folder);

// Whether `path` names a folder (after symbolic links: one named is followed).
bool is_folder(const std::string& path);

}  // namespace orvelune
