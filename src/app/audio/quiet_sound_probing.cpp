#include "app/audio/quiet_sound_probing.h"

#include <dlfcn.h>

#include <cstdlib>

namespace orvelune {

namespace {

// alsa-lib's error handler: file, line, function, error number, format, ...
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);
using JackSetCallback = void (*)(void (*)(const char*));

void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}
void drop_jack_message(const char*) {}

}  // namespace

void quiet_sound_system_probing() {
    setenv("JACK_NO_START_SERVER", "1", 0);
    // alsa-lib hands every diagnostic, its plugins' included, to one
    // process-wide handler. RTLD_NOLOAD finds the libasound that PortAudio
    // already brought in, and touches nothing when it did not.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set_handler = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set_handler(&drop_alsa_message);
        }
        dlclose(alsa);  // drops only the reference taken above
    }
    // libjack prints its errors through one process-wide callback, for
    // PortAudio's JACK host API and for ALSA's "jack" PCM alike. PortAudio
    // puts its own in place once it has reached a running server.
    if (void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_NOLOAD)) {
        if (auto set_error = reinterpret_cast<JackSetCallback>(dlsym(jack, "jack_set_error_function"))) {
            set_error(&drop_jack_message);
        }
        dlclose(jack);
    }
}

}  // namespace orvelune
