/*
 * Checks which names count as audio and how a folder tree is walked. Real files, links and a
 * locked folder are laid out in a scratch directory, and the walk must sort what it meets into
 * audio files, skipped files and unreadable folders. Paths are compared relative to the root, so
 * the scratch location does not matter.
 */
#include "core/recording/audio_file_finder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/scratch_dir.h"

namespace orvelune {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::vector<std::string> relative(const std::vector<std::string>& paths, const fs::path& root) {
    std::vector<std::string> names;
    for (const std::string& path : paths) names.push_back(fs::path(path).lexically_relative(root).string());
    return names;
}

TEST(AudioFileFinder, AudioExtensionsInAnyCaseAndNothingElse) {
    for (const char* name :
         {"a.wav", "b.WAV", "c.flac", "d.mp3", "e.ogg", "f.opus", "g.aiff", "h.aif", "i.Flac", "j.m4a", "k.M4A",
          "l.wma", "m.wv", "n.ac3", "o.aac", "p.mp4", "q.mkv", "r.webm", "s.ape"}) {
        EXPECT_TRUE(has_audio_extension(name)) << name;
    }
    // The last extension decides, so "a.wav.txt" is text, and a bare "wav" without a dot has no
    // extension.
    for (const char* name : {"cover.jpg", "cover.png", "notes.txt", "playlist.m3u", "wav", "a.raw", "noextension",
                             "a.wav.txt", "lyrics.srt", "booklet.pdf"}) {
        EXPECT_FALSE(has_audio_extension(name)) << name;
    }
}

TEST(AudioFileFinder, WalksEveryFolderInNameOrderSkippingHiddenOnesAndLinkedFolders) {
    testing::ScratchDir dir;
    const fs::path root = dir.path() / "Music";
    for (const char* name : {"b/2.flac", "a/z.mp3", "a/1.wav", "top.ogg", "a/cover.jpg", ".hidden/x.wav",
                             "b/.secret.wav", "c/d/e/deep.opus", "b/notes.txt"}) {
        touch(root / name);
    }
    // Following this link would lead back to the root and round again without end.
    fs::create_directory_symlink("..", root / "c" / "loop");            // a loop
    // Following this one would list the files of b twice.
    fs::create_directory_symlink(root / "b", root / "linked");          // a second way in
    fs::create_symlink(root / "top.ogg", root / "a" / "top-link.ogg");  // a file: read
    const FolderWalk walk = walk_folder(root.string());
    EXPECT_EQ(relative(walk.files, root), (std::vector<std::string>{"a/1.wav", "a/top-link.ogg", "a/z.mp3", "b/2.flac",
                                                                    "c/d/e/deep.opus", "top.ogg"}));
    // Other visible files are reported as skipped, while hidden ones and linked folders appear in
    // neither list.
    EXPECT_EQ(relative(walk.skipped, root), (std::vector<std::string>{"a/cover.jpg", "b/notes.txt"}));
    EXPECT_TRUE(walk.unreadable.empty());
    EXPECT_TRUE(is_folder(root.string()));
    EXPECT_FALSE(is_folder((root / "top.ogg").string()));
}

TEST(AudioFileFinder, AFolderThatCannotBeReadIsOneLineAndTheRestIsWalked) {
    // Permission bits do not stop root, so the locked folder would be read and the test would
    // fail.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    testing::ScratchDir dir;
    const fs::path root = dir.path() / "Music";
    touch(root / "a" / "1.wav");
    touch(root / "locked" / "2.wav");
    touch(root / "z" / "3.wav");
    chmod((root / "locked").c_str(), 0);
    const FolderWalk walk = walk_folder(root.string());
    // Access is restored before the first check, so a failed assertion cannot leave a locked
    // folder behind in the scratch directory.
    chmod((root / "locked").c_str(), 0755);
    EXPECT_EQ(relative(walk.files, root), (std::vector<std::string>{"a/1.wav", "z/3.wav"}));
    // Must hold before the first entry is looked at below.
    ASSERT_EQ(walk.unreadable.size(), 1u);
    EXPECT_EQ(walk.unreadable[0], (root / "locked").string() + ": Permission denied");
}

}  // namespace
}  // namespace orvelune
