/*
 * Paces a recording against a steady clock and mirrors its frames to an optional playback thread.
 * The reading thread decodes a frame, sleeps until its time, then puts a copy in a short queue;
 * the player takes copies from there and writes them to PortAudio, so a slow output does not hold
 * up the reader. The queue and both playback flags are touched only under the mutex, and turning
 * playback off joins the player.
 */
#include "app/audio/file_input.h"

#include <portaudio.h>

#include <filesystem>

#include "core/detection/config.h"

namespace orvelune {

namespace {

constexpr std::chrono::duration<double> FRAME_TIME(FRAME_SECONDS);
constexpr size_t MOST_FRAMES_QUEUED = 4;

}  // namespace

FileInput::FileInput(const std::string& path, bool play_aloud)
    : name_(std::filesystem::path(path).filename().string()),
      reader_(path),
      started_(std::chrono::steady_clock::now()) {
    set_play_aloud(play_aloud);
}

FileInput::~FileInput() {
    set_play_aloud(false);
}

void FileInput::set_play_aloud(bool on) {
    // A player that ended by itself, for want of an output device, is still joinable, so it counts
    // as on until it is turned off.
    if (on == player_.joinable()) return;
    if (on) {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = false;
        playing_ = true;
        player_ = std::thread([this] { play(); });
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        playing_ = false;
        to_play_.clear();
    }
    queued_.notify_all();
    player_.join();
}

double FileInput::position_s() const {
    // The padded last frame counts as a whole one: with 2.5 frames of sound, three reads would
    // give the time of 3 frames, and the length caps it.
    return std::min(double(frames_read_.load()) * FRAME_TIME.count(), length_s());
}

std::vector<int16_t> FileInput::read_frame() {
    if (ended_) throw RecordingEnded(name_);
    std::vector<int16_t> frame(FRAME_SIZE, 0);
    const size_t got = reader_.read(frame.data(), frame.size());
    if (got == 0) {
        ended_ = true;
        throw RecordingEnded(name_);
    }
    // A microphone's frame is there once its last sample has been heard.
    std::this_thread::sleep_until(started_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 FRAME_TIME * double(frames_read_.load() + 1)));
    ++frames_read_;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With four frames waiting, a new one is left out of the playback only; the caller still
        // gets it.
        if (playing_ && to_play_.size() < MOST_FRAMES_QUEUED) to_play_.push_back(frame);
    }
    queued_.notify_one();
    return frame;
}

// Plays what read_frame hands out; without an output device it stays silent.
void FileInput::play() {
    PaStreamParameters output{};
    output.device = Pa_GetDefaultOutputDevice();
    if (output.device == paNoDevice) return;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(output.device);
    output.channelCount = 1;
    output.sampleFormat = paInt16;
    output.suggestedLatency = info ? info->defaultHighOutputLatency : 0.2;
    PaStream* stream = nullptr;
    if (Pa_OpenStream(&stream, nullptr, &output, SAMPLE_RATE, paFramesPerBufferUnspecified, paClipOff, nullptr,
                      nullptr) != paNoError) {
        return;
    }
    Pa_StartStream(stream);
    for (;;) {
        std::vector<int16_t> frame;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            queued_.wait(lock, [this] { return stopping_ || !to_play_.empty(); });
            if (stopping_) break;
            frame = std::move(to_play_.front());
            to_play_.pop_front();
        }
        // Written outside the lock, as the call blocks. An underflow leaves the stream active and
        // playback goes on; only a stream that has stopped ends the loop.
        if (Pa_WriteStream(stream, frame.data(), unsigned(frame.size())) != paNoError &&
            Pa_IsStreamActive(stream) != 1) {
            break;
        }
    }
    Pa_AbortStream(stream);
    Pa_CloseStream(stream);
}

}  // namespace orvelune
