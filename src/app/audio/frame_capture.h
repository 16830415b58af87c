#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace orvelune {

class AudioStream;

// Frames for the window, read on the stream's own thread so that the window
// keeps answering while a frame arrives. Requests are served in the order
// they came, one read at a time, and each is answered on the window's thread
// with the frame or with what the read threw. A read that does not end
// within its deadline is answered with the stream's error at the deadline.
class FrameCapture : public QObject {
public:
    // Exactly one of the two is set.
    using Answer = std::function<void(std::vector<int16_t> frame, std::exception_ptr error)>;

    FrameCapture(AudioStream& audio, QObject* parent);
    ~FrameCapture() override;

    // Answered at once when no read can begin (no stream open, the output
    // gone), else once the frame is there.
    void request(Answer answer);
    // Answers the read under way now, waiting for its frame: the stream can
    // then be closed or opened anew. The requests behind it wait for the
    // next reads.
    void settle();
    bool reading() const { return reading_; }

private:
    void serve();
    void finish(uint64_t read, bool serve_next);
    void answer_first(std::vector<int16_t> frame, std::exception_ptr error);

    AudioStream& audio_;
    std::deque<Answer> waiting_;
    bool reading_ = false;
    bool serving_ = false;
    uint64_t read_number_ = 0;
    QTimer deadline_;
    // What the stream's thread reaches this object through; gone with it.
    std::shared_ptr<FrameCapture*> self_;
};

}  // namespace orvelune
