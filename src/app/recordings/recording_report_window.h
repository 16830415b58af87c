#pragma once

#include <memory>

class QWidget;

namespace orvelune {

struct RecordingAnalysis;

// A report window over `root` for one analyzed recording: its name, length
// and format, the timeline picture, a table of its bands, the tuning verdict
// and the concert pitch; buttons for its review, saving the report (text, CSV
// or JSON by the file's extension) and saving the picture, each written whole
// or not at all.
QWidget* open_recording_report(QWidget* root, std::shared_ptr<const RecordingAnalysis> analysis);

}  // namespace orvelune
