#pragma once

#include <fluidsynth.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvelune::testing {

// Debian's small General MIDI sound font (timgm6mb-soundfont): sampled
// instruments and voices, as a user's recordings hold them.
inline const char* const GM_SOUND_FONT = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct HeldKeys {
    int program;            // General MIDI program, 0-based (48 strings, 52 choir)
    std::vector<int> keys;  // MIDI notes, 69 = A4
    double seconds;         // held this long, then released
    double tail_s = 0.5;    // what sounds after the release
};

// The instrument holding the keys, mixed to one channel at 44,100 Hz, with
// the font's reverb: a room. `tuning` scales every pitch (432.0 / 440 makes
// a recording at A4 = 432 Hz, as resampling one would).
inline std::vector<double> sound_font_notes(const HeldKeys& held, double tuning = 1.0) {
    if (!std::filesystem::exists(GM_SOUND_FONT))
        throw std::runtime_error(std::string("no sound font at ") + GM_SOUND_FONT);
    fluid_settings_t* settings = new_fluid_settings();
    // Played at a rate `tuning` times too high and read at 44,100 Hz.
    fluid_settings_setnum(settings, "synth.sample-rate", 44100.0 / tuning);
    fluid_settings_setint(settings, "synth.reverb.active", 1);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, GM_SOUND_FONT, 1) == FLUID_FAILED) {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        throw std::runtime_error("the sound font does not load");
    }
    fluid_synth_program_change(synth, 0, held.program);
    for (const int key : held.keys) fluid_synth_noteon(synth, 0, key, 100);
    const auto render = [&](double seconds, std::vector<double>& out) {
        const int count = int(seconds * 44100);
        std::vector<float> left(static_cast<size_t>(count)), right(static_cast<size_t>(count));
        fluid_synth_write_float(synth, count, left.data(), 0, 1, right.data(), 0, 1);
        for (int i = 0; i < count; ++i) out.push_back(16000.0 * (left[size_t(i)] + right[size_t(i)]));
    };
    std::vector<double> samples;
    render(held.seconds, samples);
    for (const int key : held.keys) fluid_synth_noteoff(synth, 0, key);
    render(held.tail_s, samples);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return samples;
}

}  // namespace orvelune::testing
