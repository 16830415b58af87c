#pragma once

namespace orvelune {

// Keeps the libraries under PortAudio from writing their failed probes to
// standard error: alsa-lib's configuration errors, libjack's attempts to
// reach a JACK server. Failures that matter still come back from PortAudio as
// error codes and texts. Asks JACK not to start a server, unless the user's
// environment says otherwise. Call before PortAudio starts.
void quiet_sound_system_probing();

}  // namespace orvelune
