#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace orvelune {

// A thread of its own for calls that may block for good, such as reads from a
// sound server that has died or stopped answering. The caller hands it one
// call at a time and waits for the call's end at most a deadline. When the
// deadline passes first the thread is abandoned: the caller goes on, and the
// thread, if its call ever returns, runs the farewell it was given and ends.
class DeadlineThread {
public:
    DeadlineThread();
    // Waits for an idle thread to end; leaves a busy one behind.
    ~DeadlineThread();
    DeadlineThread(const DeadlineThread&) = delete;
    DeadlineThread& operator=(const DeadlineThread&) = delete;

    // Runs `call` on the thread. False when the deadline passed first; the
    // thread is then abandoned with `farewell` to run after the late call,
    // and every later run() returns false at once. An exception from `call`
    // reaches the caller.
    bool run(const std::function<void()>& call, std::chrono::milliseconds deadline,
             std::function<void()> farewell = {});

    // The same in two halves, for a caller that does not wait meanwhile:
    // start() hands `call` to the idle thread and returns at once (false when
    // the thread was abandoned); the thread runs `done` after the call.
    // finish() then waits for the call at most `deadline` from its start,
    // with run()'s outcome.
    bool start(const std::function<void()>& call, std::function<void()> done = {});
    bool finish(std::chrono::milliseconds deadline, std::function<void()> farewell = {});
    // A call was started and not finished.
    bool busy() const;

    bool abandoned() const;

private:
    struct Shared;
    static void serve(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace orvelune
