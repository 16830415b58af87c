/*
 * Captures mono 16-bit frames of FRAME_SIZE samples from an input device, from the monitor of a
 * sound output or from a recording. Calls that can hang run on a DeadlineThread: open_stream sets
 * one up, begin_read starts a frame on it, and finish_read waits for that frame and hands it over.
 * When a PortAudio call misses its deadline, the stream and its thread are given up and counted in
 * stuck_streams until the late call returns and the stream is closed. That count holds back
 * terminate and refresh_devices, which would otherwise shut PortAudio down under a live call.
 */
#include "app/live/audio_stream.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <atomic>
#include <iostream>
#include <stdexcept>

#include "app/audio/file_input.h"
#include "app/audio/quiet_sound_probing.h"
#include "core/decoding/audio_file_reader.h"
#include "core/detection/config.h"
#include "core/util/deadline_thread.h"
#include "core/util/diagnostics.h"

namespace orvelune {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds OPEN_DEADLINE{4000};
constexpr milliseconds CLOSE_DEADLINE{2000};
// What PortAudio suggests for the sound server's devices.
constexpr double OUTPUT_LATENCY_S = 0.2;

// Streams whose threads were abandoned and have not yet closed them. While
// any is left, PortAudio must not be restarted under it.
std::atomic<int> stuck_streams{0};

// PortAudio reports errors as negative values, so zero and positive results pass.
void check(PaError error) {
    if (error < 0) throw std::runtime_error(Pa_GetErrorText(error));
}

// Names the deadline in whole seconds: 4000 ms gives "4 s", and a remainder would be dropped.
std::runtime_error no_answer(milliseconds deadline) {
    return std::runtime_error("The sound server did not answer within " + std::to_string(deadline.count() / 1000) +
                              " s");
}

// What a stream's abandoned thread does once its late call returns: close
// the stream, if it got one.
std::function<void()> close_when_free(std::shared_ptr<PaStream*> stream) {
    // The handle is looked up when this runs, not when it is made, so a stream that a late open
    // has stored by then is found. Null means there is nothing to close.
    return [stream] {
        if (*stream) {
            Pa_AbortStream(*stream);
            Pa_CloseStream(*stream);
        }
        // Counted down last, so a count of zero means that the late streams are closed.
        --stuck_streams;
    };
}

}  // namespace

AudioStream::AudioStream() {
    quiet_sound_system_probing();
    check(Pa_Initialize());
    device_index_ = get_input_device_index();
}

AudioStream::~AudioStream() = default;

// Takes the first device in PortAudio's order that has an input channel, which need not be the
// system's default.
std::optional<int> AudioStream::get_input_device_index() {
    const int count = Pa_GetDeviceCount();
    for (int index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (info && info->maxInputChannels > 0) {
            diagnostics() << "[AudioStream] Using device: " << info->name << std::endl;
            return index;
        }
    }
    diagnostics() << "[AudioStream] No input device found." << std::endl;
    return std::nullopt;
}

void AudioStream::open_stream() {
    if (using_file()) {
        close();
        file_ = std::make_shared<FileInput>(file_path_, play_aloud_);
        thread_ = std::make_unique<DeadlineThread>();
        return;
    }
    if (!device_index_ && !output_) throw std::runtime_error("No valid input device found.");
    // Two streams on one device would split its input between them, and the
    // older one could never be closed again; let the new stream replace it.
    close();
    // An output's monitor is opened by name through the sound server's ALSA
    // device, which PortAudio does not list: ALSA's own stream information
    // carries the name.
    struct Target {
        PaStreamParameters input{};
        PaAlsaStreamInfo alsa{};
        std::string device;
    };
    // Shared with the opening thread, because the parameters point into the device string and the
    // ALSA structure, and a late open still reads them after this method has thrown.
    auto target = std::make_shared<Target>();
    target->input.channelCount = 1;
    target->input.sampleFormat = paInt16;
    if (output_) {
        const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
        if (alsa < 0) throw std::runtime_error("The computer's sound is heard through ALSA, which is not here.");
        PaAlsa_InitializeStreamInfo(&target->alsa);
        target->device = "pulse:DEVICE=\"" + output_->monitor + "\"";
        target->input.device = paUseHostApiSpecificDeviceSpecification;
        target->input.suggestedLatency = OUTPUT_LATENCY_S;
    } else {
        target->input.device = *device_index_;
        target->input.suggestedLatency = Pa_GetDeviceInfo(*device_index_)->defaultHighInputLatency;
    }
    auto thread = std::make_unique<DeadlineThread>();
    auto opened = std::make_shared<PaStream*>(nullptr);
    const bool answered = thread->run(
        [target, opened] {
            PaStream* stream = nullptr;
            if (!target->device.empty()) {
                target->alsa.deviceString = target->device.c_str();
                target->input.hostApiSpecificStreamInfo = &target->alsa;
            }
            check(Pa_OpenStream(&stream, &target->input, nullptr, SAMPLE_RATE, FRAME_SIZE, paNoFlag, nullptr, nullptr));
            if (const PaError error = Pa_StartStream(stream); error < 0) {
                // The handle has not reached opened yet, so nothing else would close a stream that
                // opened but did not start.
                Pa_CloseStream(stream);
                check(error);
            }
            *opened = stream;
        },
        OPEN_DEADLINE, close_when_free(opened));
    if (!answered) {
        // Balanced by the countdown in close_when_free.
        ++stuck_streams;
        throw no_answer(OPEN_DEADLINE);
    }
    stream_ = *opened;
    thread_ = std::move(thread);
    if (output_) watch_ = std::make_unique<SoundOutputWatch>(output_->name);
}

// What one read brings back from the thread. The frame has its full size beforehand because
// PortAudio writes straight into it, and the error stays at paNoError for a recording, whose
// failures are thrown instead.
struct AudioStream::Read {
    std::vector<int16_t> frame = std::vector<int16_t>(FRAME_SIZE);
    PaError error = paNoError;
    bool overflowed = false;
};

// Goes round again only when finish_read has reopened the stream, and by then the next read is
// already under way.
std::vector<int16_t> AudioStream::read_data() {
    begin_read({});
    for (;;) {
        if (std::optional<std::vector<int16_t>> frame = finish_read()) return std::move(*frame);
    }
}

void AudioStream::begin_read(std::function<void()> done) {
    if (pending_) throw std::logic_error("A frame is being read already.");
    // The thread may outlive this object, so it owns what it works on.
    auto read = std::make_shared<Read>();
    if (file_) {
        thread_->start([read, file = file_] { read->frame = file->read_frame(); }, done);
    } else {
        if (!stream_) throw std::runtime_error("Audio stream not open.");
        // A removed output's stream is moved by the server to another source.
        if (watch_ && watch_->gone()) throw SourceGone(sound_of(*output_));
        // The first read after a reopening skips the overrun check. A stream that overruns again
        // at once is then read as it is, not reopened without end; finish_read clears the flag, so
        // the read after that checks again.
        thread_->start(
            [read, stream = stream_, check_overrun = !reopened_for_overrun_] {
                // An overrun would have PortAudio restart the device itself,
                // and PipeWire's ALSA plugin crashes on that restart once its
                // server has died. The stream is opened anew instead.
                read->overflowed = check_overrun && Pa_GetStreamReadAvailable(stream) == paInputOverflowed;
                if (!read->overflowed) read->error = Pa_ReadStream(stream, read->frame.data(), FRAME_SIZE);
            },
            done);
    }
    // Set last, so that a throw above leaves no read pending.
    pending_ = std::move(read);
    pending_done_ = std::move(done);
}

std::optional<std::vector<int16_t>> AudioStream::finish_read() {
    if (!pending_) throw std::logic_error("No frame is being read.");
    // Taken out before the wait, so the read counts as settled even if the wait throws, and a new
    // one can begin.
    const std::shared_ptr<Read> read = std::move(pending_);
    std::function<void()> done = std::move(pending_done_);
    reopened_for_overrun_ = false;
    if (!wait_for_read()) throw no_answer(AudioStream::READ_DEADLINE);
    if (read->overflowed) {
        close();
        open_stream();
        // Must be set before begin_read, which copies it into the read's work.
        reopened_for_overrun_ = true;
        begin_read(std::move(done));
        return std::nullopt;
    }
    // On paInputOverflowed earlier samples were lost, but the frame itself was filled, so it is
    // kept.
    if (read->error != paNoError && read->error != paInputOverflowed) check(read->error);
    return std::move(read->frame);
}

// Returns false when the deadline passed; the stream or recording has then been let go and must be
// opened again. A recording needs no farewell, since the thread's work holds its own share of the
// file.
bool AudioStream::wait_for_read() {
    const std::function<void()> farewell =
        file_ ? std::function<void()>() : close_when_free(std::make_shared<PaStream*>(stream_));
    if (thread_->finish(AudioStream::READ_DEADLINE, farewell)) return true;
    if (file_) {
        thread_.reset();
        file_.reset();
    } else {
        abandon_stream();
    }
    return false;
}

void AudioStream::drop_pending_read() {
    if (!pending_) return;
    pending_.reset();
    pending_done_ = nullptr;
    reopened_for_overrun_ = false;
    try {
        // A timeout needs no handling here, because wait_for_read has already let the stream go
        // and close then finds none.
        wait_for_read();
    } catch (const std::exception&) {
        // The read's own failure; the stream is closed or opened anew next.
    }
}

void AudioStream::close() {
    // The thread has to be done with its read before it can be given the closing calls.
    drop_pending_read();
    watch_.reset();
    if (file_) {
        file_.reset();
        thread_.reset();
    }
    if (!stream_) return;
    PaStream* stream = stream_;
    const bool answered = thread_->run(
        [stream] {
            Pa_StopStream(stream);
            // The farewell below gets a null handle because this work closes the stream itself,
            // however late, and a second close would hit a freed stream.
            Pa_CloseStream(stream);
        },
        CLOSE_DEADLINE, close_when_free(std::make_shared<PaStream*>(nullptr)));
    if (answered) {
        stream_ = nullptr;
        thread_.reset();
        return;
    }
    abandon_stream();
}

void AudioStream::abandon_stream() {
    ++stuck_streams;
    stream_ = nullptr;
    thread_.reset();
}

void AudioStream::terminate() {
    close();
    // PortAudio closes every stream it still knows of, and a stuck one would
    // hold it for good.
    if (stuck_streams == 0) Pa_Terminate();
}

std::vector<InputDevice> AudioStream::input_devices() const {
    std::vector<InputDevice> devices;
    const int count = Pa_GetDeviceCount();
    for (int index = 0; index < count; ++index) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info || info->maxInputChannels <= 0) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
        // Keeps PortAudio's own index, which can skip numbers because devices without input are
        // left out.
        devices.push_back({index, info->name, api ? api->name : ""});
    }
    return devices;
}

void AudioStream::use_file(const std::string& path) {
    // Opened once as a trial: a file that cannot be read throws here, before the present input is
    // touched.
    AudioFileReader check(path);
    close();
    file_path_ = path;
    output_.reset();
}

void AudioStream::set_play_aloud(bool on) {
    play_aloud_ = on;
    if (file_) file_->set_play_aloud(on);
}

// Leaves an open stream running; the choice takes effect at the next open_stream.
void AudioStream::use_output(const SoundOutput& output) {
    output_ = output;
    file_path_.clear();
}

std::string AudioStream::device_name() const {
    if (file_) return file_->name();
    if (output_) return sound_of(*output_);
    const PaDeviceInfo* info = device_index_ ? Pa_GetDeviceInfo(*device_index_) : nullptr;
    return info ? info->name : "";
}

void AudioStream::choose_device(int index) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    // Checked before anything changes, so a bad index leaves the earlier choice in place.
    if (!info || info->maxInputChannels <= 0) throw std::runtime_error("No valid input device found.");
    device_index_ = index;
    file_path_.clear();
    output_.reset();
    diagnostics() << "[AudioStream] Using device: " << info->name << std::endl;
}

void AudioStream::refresh_devices() {
    if (stream_) throw std::runtime_error("Stop the visualization before refreshing the devices.");
    if (stuck_streams > 0) {
        throw std::runtime_error(
            "A stream of the sound server that stopped answering is still held; "
            "try again once the server is back.");
    }
    // The name is copied because PortAudio frees its device list on termination, and a device's
    // index may differ after the restart.
    std::optional<std::string> chosen;
    if (device_index_) {
        if (const PaDeviceInfo* info = Pa_GetDeviceInfo(*device_index_)) chosen = info->name;
    }
    Pa_Terminate();
    check(Pa_Initialize());
    device_index_.reset();
    for (const InputDevice& device : input_devices()) {
        // The last of several devices with the same name wins: matches at 2 and 5 give 5.
        if (chosen && device.name == *chosen) device_index_ = device.index;
    }
    if (!device_index_) device_index_ = get_input_device_index();
}

}  // namespace orvelune
