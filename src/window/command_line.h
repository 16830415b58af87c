#pragma once

namespace orvelune {

// Runs the command line of `orvelune analyze`, `--help` or `--version` and
// returns its exit status. Needs no display: timeline pictures are drawn
// offscreen.
int run_command_line(int argc, char* argv[]);

}  // namespace orvelune
