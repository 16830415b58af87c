/*
 * Lets a test call the whole command line as a function and look at its status and text. tone_file
 * makes an input, run takes the words, and lines_of cuts up what came back.
 */
#pragma once

// `orvelune analyze` run in the test's process, its two streams kept.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/analyze/analyze_command.h"
#include "support/scratch_dir.h"
#include "support/sound_files.h"

namespace orvelune::testing {

struct CommandRun {
    int status;
    std::string out;
    std::string err;
};

// The context is a copy, so the placeholder writer lasts for this call only; a writer set by the
// caller is kept.
inline CommandRun run(const std::vector<std::string>& words, CommandContext context = {}) {
    std::ostringstream out;
    std::ostringstream err;
    if (!context.write_timeline) {
        context.write_timeline = [](const RecordingAnalysis&, const std::string& path) {
            std::ofstream(path) << "picture";
        };
    }
    const int status = run_command_line(words, out, err, context);
    return {status, out.str(), err.str()};
}

// A closing line end adds no empty entry, but blank lines in between are kept. Empty text gives no
// lines.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::string tone_file(const ScratchDir& dir, const std::string& name, double freq) {
    Sound sound = testing::tones({{freq, 600}}, 2.0);
    testing::add_noise(sound, 4, 3);
    const std::string path = (dir.path() / name).string();
    testing::write_sound(path, sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return path;
}

}  // namespace orvelune::testing
