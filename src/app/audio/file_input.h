#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/decoding/audio_file_reader.h"

namespace orvelune {

// The end of a recording that the live loop was reading.
class RecordingEnded : public std::runtime_error {
public:
    explicit RecordingEnded(const std::string& name) : std::runtime_error("Finished " + name + "."), name(name) {}
    std::string name;
};

// A recording read as the microphone would hear it: frames of FRAME_SIZE
// samples handed out at the pace of the sound, each once its time has come,
// and, when asked, played through the default output as they are handed out.
// Frames are read on one thread; the name, position and length may be asked
// for on another.
class FileInput {
public:
    // Throws AudioFileError.
    FileInput(const std::string& path, bool play_aloud);
    ~FileInput();
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    // Waits for the frame's time; the last frame is padded with zeros. Throws
    // RecordingEnded after it, AudioFileError when decoding fails.
    std::vector<int16_t> read_frame();

    // Starts or stops playing aloud at once, from the next frame on.
    void set_play_aloud(bool on);

    const std::string& name() const { return name_; }
    double position_s() const;
    double length_s() const { return reader_.info().duration_s; }

private:
    void play();

    std::string name_;
    AudioFileReader reader_;
    std::chrono::steady_clock::time_point started_;
    // Read on the capture's thread, asked for by the window.
    std::atomic<int64_t> frames_read_{0};
    bool ended_ = false;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::vector<int16_t>> to_play_;
    bool stopping_ = false;
    bool playing_ = false;
    std::thread player_;
};

}  // namespace orvelune
