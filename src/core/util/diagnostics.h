#pragma once

#include <iosfwd>

namespace orvelune {

// Where the program's diagnostic lines go: the devices it opens, the
// calibration's baseline, the activity log's echo, the debug lines of the
// detection and the review. Standard output unless a caller has set another
// sink; an operation that takes a stream takes this one when given none.
std::ostream& diagnostics();

// Sends the diagnostic lines to `sink` from now on (nullptr: standard output
// again) and gives back the sink they went to before.
std::ostream* set_diagnostics(std::ostream* sink);

}  // namespace orvelune
