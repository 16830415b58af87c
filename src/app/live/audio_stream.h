#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/audio/sound_outputs.h"

typedef void PaStream;

namespace orvelune {

class DeadlineThread;
class FileInput;

// What read_data() throws once the output being listened to is gone.
class SourceGone : public std::runtime_error {
public:
    explicit SourceGone(const std::string& name) : std::runtime_error(name + " is no longer there.") {}
};

// An input device as the Input menu lists it.
struct InputDevice {
    int index;
    std::string name;
    std::string host_api;
};

// Microphone capture through PortAudio: mono 16-bit frames of FRAME_SIZE
// samples at SAMPLE_RATE, read with blocking calls. Failures throw
// std::runtime_error carrying the message text.
//
// Each stream lives on a thread of its own and every call on it waits at
// most a deadline, so a sound server that dies or stops answering costs a few
// seconds and an error, never a frozen window. A read can also be begun and
// finished later, so that the caller need not wait while the frame arrives.
class AudioStream {
public:
    // A frame takes 0.37 s to arrive; a read that takes several times that
    // has met a sound server that is gone or stopped.
    static constexpr std::chrono::milliseconds READ_DEADLINE{3000};

    // Initialises PortAudio and chooses the first device with input channels,
    // writing the choice to standard output.
    AudioStream();
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    std::optional<int> get_input_device_index();
    // Opens and starts a capture stream, closing one that is already held.
    void open_stream();
    std::vector<int16_t> read_data();
    // read_data() in two halves. begin_read() starts reading a frame on the
    // stream's thread and returns; the thread calls `done` once the frame
    // is there or the read failed. finish_read() then gives the frame or
    // throws as read_data() does, waiting for it at most the read's deadline.
    // It gives nothing when it had to open the stream anew and began a new
    // read, which calls `done` again. Opening or closing the stream waits
    // for a read under way and drops its frame.
    void begin_read(std::function<void()> done);
    std::optional<std::vector<int16_t>> finish_read();
    bool read_pending() const { return pending_ != nullptr; }
    // Stops and closes the held stream; nothing when none is held.
    void close();
    // Shuts PortAudio down, unless a stream stuck on a sound server that
    // stopped answering is still held.
    void terminate();

    std::optional<int> device_index() const { return device_index_; }
    bool is_open() const { return stream_ != nullptr || file_ != nullptr; }

    // From the next open_stream() on, frames come from this recording at the
    // pace of its sound instead of from the microphone, played aloud while
    // play_aloud is set; choose_device() returns to the microphone. Throws
    // AudioFileError when the file cannot be read. read_data() throws
    // RecordingEnded after its last frame.
    void use_file(const std::string& path);
    bool using_file() const { return !file_path_.empty(); }
    // At once while a recording plays.
    void set_play_aloud(bool on);
    bool play_aloud() const { return play_aloud_; }
    // The recording being read: its name, where it is and how long it is.
    const FileInput* file_input() const { return file_.get(); }

    std::vector<InputDevice> input_devices() const;
    // The chosen device's name, or "Sound of {output}"; empty when there is none.
    std::string device_name() const;
    // The device the next open_stream() uses.
    void choose_device(int index);
    // From the next open_stream() on, hears what `output` plays, through its
    // monitor source and the sound server's ALSA device; choose_device()
    // returns to the microphone. read_data() throws SourceGone once the
    // output is removed.
    void use_output(const SoundOutput& output);
    const std::optional<SoundOutput>& output() const { return output_; }
    // Restarts PortAudio so that it lists the devices anew, keeping the chosen
    // device where it is still there. Refused while a stream is open or a
    // stuck one has not let go.
    void refresh_devices();

private:
    struct Read;
    void abandon_stream();
    void drop_pending_read();
    // Waits for the read under way; false, with the stream given up, when it
    // did not end within its deadline.
    bool wait_for_read();

    std::optional<int> device_index_;
    PaStream* stream_ = nullptr;
    std::unique_ptr<DeadlineThread> thread_;
    std::string file_path_;
    std::optional<SoundOutput> output_;
    std::unique_ptr<SoundOutputWatch> watch_;
    bool play_aloud_ = true;
    std::shared_ptr<FileInput> file_;
    std::shared_ptr<Read> pending_;
    std::function<void()> pending_done_;
    // The stream was opened anew after an overrun; its first read takes
    // what it finds.
    bool reopened_for_overrun_ = false;
};

}  // namespace orvelune
