#include "app/audio/frame_capture.h"

#include <QCoreApplication>

#include "app/live/audio_stream.h"
#include "app/widgets/event_guard.h"

namespace orvelune {

namespace {

// The stream's own deadline, and a little for the thread's word to arrive.
constexpr int READ_DEADLINE_MS = int(AudioStream::READ_DEADLINE.count()) + 50;

}  // namespace

FrameCapture::FrameCapture(AudioStream& audio, QObject* parent)
    : QObject(parent), audio_(audio), self_(std::make_shared<FrameCapture*>(this)) {
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, guarded([this] { finish(read_number_, true); }));
}

FrameCapture::~FrameCapture() {
    // A read under way keeps the stream's thread, which the stream's owner
    // ends; its word no longer reaches here.
    self_.reset();
}

void FrameCapture::request(Answer answer) {
    waiting_.push_back(std::move(answer));
    serve();
}

void FrameCapture::serve() {
    if (serving_) return;
    serving_ = true;
    while (!reading_ && !waiting_.empty()) {
        const uint64_t read = ++read_number_;
        std::weak_ptr<FrameCapture*> self = self_;
        try {
            audio_.begin_read([self, read] {
                // On the stream's thread: the answer is given on the window's.
                QCoreApplication* app = QCoreApplication::instance();
                if (!app) return;
                QMetaObject::invokeMethod(app, guarded([self, read] {
                                              if (const std::shared_ptr<FrameCapture*> capture = self.lock())
                                                  (*capture)->finish(read, true);
                                          }),
                                          Qt::QueuedConnection);
            });
        } catch (...) {
            answer_first({}, std::current_exception());
            continue;
        }
        reading_ = true;
        deadline_.start(READ_DEADLINE_MS);
    }
    serving_ = false;
}

void FrameCapture::finish(uint64_t read, bool serve_next) {
    // The word of a read settled before it came.
    if (!reading_ || read != read_number_) return;
    deadline_.stop();
    if (!audio_.read_pending()) {
        // The stream was closed under the read; the request waits for the
        // next one.
        reading_ = false;
        if (serve_next) serve();
        return;
    }
    std::vector<int16_t> frame;
    std::exception_ptr error;
    try {
        std::optional<std::vector<int16_t>> got = audio_.finish_read();
        if (!got) {
            // The stream was opened anew and the read began again.
            deadline_.start(READ_DEADLINE_MS);
            return;
        }
        frame = std::move(*got);
    } catch (...) {
        error = std::current_exception();
    }
    reading_ = false;
    answer_first(std::move(frame), error);
    if (serve_next) serve();
}

void FrameCapture::settle() {
    const uint64_t read = read_number_;
    while (reading_ && read == read_number_) finish(read, /*serve_next=*/false);
    // The requests behind it are served once the caller is done with the
    // stream.
    if (!waiting_.empty()) QTimer::singleShot(0, this, guarded([this] { serve(); }));
}

void FrameCapture::answer_first(std::vector<int16_t> frame, std::exception_ptr error) {
    Answer answer = std::move(waiting_.front());
    waiting_.pop_front();
    // What the answer does with the frame fails on its own, never here.
    guarded([&] { answer(std::move(frame), error); })();
}

}  // namespace orvelune
