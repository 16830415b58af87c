#pragma once

#include <QString>

class QWidget;

namespace orvelune {

// A message over `parent` that does not stop the program: the event loop,
// and so the live loop, go on while it is shown. A second notice of the same
// `kind` replaces the text of one still open instead of piling up.
void show_notice(QWidget* parent, const QString& kind, const QString& title, const QString& text,
                 const QString& details);

// Start could not open the microphone: what the audio system said, and what
// to try.
void show_start_failure(QWidget* parent, const QString& reason);

}  // namespace orvelune
