#pragma once

namespace orvelune {

// True for the words that start the command line instead of the window:
// "analyze", "--help", "-h", "--version".
bool is_command_word(const char* word);

// Runs the command line of `orvelune analyze`, `--help` or `--version` and
// returns its exit status. Needs no display: timeline pictures are drawn
// offscreen.
int run_command_line(int argc, char* argv[]);

}  // namespace orvelune
