/*
 * Runs calls on a worker thread so that the caller can stop waiting for one that hangs. start()
 * puts a call into the shared state, serve() takes it out and runs it unlocked, and finish() waits
 * for its end or gives the thread up. One mutex guards that state and one condition variable
 * announces changes in both directions.
 */
#include "core/util/deadline_thread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace orvelune {

struct DeadlineThread::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> call;
    std::function<void()> done;
    std::chrono::steady_clock::time_point started;
    std::exception_ptr error;
    std::function<void()> farewell;
    // With `call_done` false the call is pending or running; with both true its outcome waits for
    // finish().
    bool has_call = false;
    bool call_done = false;
    bool abandoned = false;
    bool stopping = false;
    std::thread thread;
};

DeadlineThread::DeadlineThread() : shared_(std::make_shared<Shared>()) {
    // The thread holds the shared state too, so an abandoned thread never
    // outlives what it works on.
    shared_->thread = std::thread([shared = shared_] { serve(shared); });
}

DeadlineThread::~DeadlineThread() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    // A call that may never return must not be joined. Detaching is needed because destroying a
    // joinable std::thread terminates the program.
    if (shared_->abandoned || (shared_->has_call && !shared_->call_done)) {
        shared_->abandoned = true;
        shared_->thread.detach();
        shared_->changed.notify_all();
        return;
    }
    shared_->stopping = true;
    shared_->changed.notify_all();
    // The thread needs the mutex to wake and see `stopping`; join() under the lock would deadlock.
    lock.unlock();
    shared_->thread.join();
}

bool DeadlineThread::run(const std::function<void()>& call, std::chrono::milliseconds deadline,
                         std::function<void()> farewell) {
    return start(call) && finish(deadline, std::move(farewell));
}

bool DeadlineThread::start(const std::function<void()>& call, std::function<void()> done) {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->abandoned) return false;
    // The previous call must have ended, since its function, start time and outcome are
    // overwritten here.
    shared_->call = call;
    shared_->done = std::move(done);
    shared_->started = std::chrono::steady_clock::now();
    shared_->error = nullptr;
    shared_->has_call = true;
    shared_->call_done = false;
    shared_->changed.notify_all();
    return true;
}

bool DeadlineThread::finish(std::chrono::milliseconds deadline, std::function<void()> farewell) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->abandoned) return false;
    // Counted from start(): with a 200 ms deadline, finish() called after 150 ms waits at most 50
    // ms. A call that has already ended succeeds even past the deadline.
    if (!shared_->changed.wait_until(lock, shared_->started + deadline, [this] { return shared_->call_done; })) {
        shared_->abandoned = true;
        shared_->farewell = std::move(farewell);
        return false;
    }
    // Cleared before the rethrow, so a call that threw leaves the thread idle too.
    shared_->has_call = false;
    if (shared_->error) std::rethrow_exception(std::exchange(shared_->error, nullptr));
    return true;
}

bool DeadlineThread::busy() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->has_call && !shared_->abandoned;
}

bool DeadlineThread::abandoned() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->abandoned;
}

void DeadlineThread::serve(const std::shared_ptr<Shared>& shared) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    for (;;) {
        shared->changed.wait(
            lock, [&] { return shared->stopping || shared->abandoned || (shared->has_call && !shared->call_done); });
        if (shared->stopping) return;
        if (shared->has_call && !shared->call_done) {
            std::function<void()> call = std::move(shared->call);
            std::function<void()> done = std::move(shared->done);
            lock.unlock();
            std::exception_ptr error;
            try {
                call();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            shared->error = error;
            // Set before `done` runs, so finish() may return while `done` is still at work.
            shared->call_done = true;
            shared->changed.notify_all();
            if (done) {
                lock.unlock();
                done();
                lock.lock();
            }
        }
        // Reached after a late call; the farewell is empty when the destructor did the abandoning.
        if (shared->abandoned) {
            std::function<void()> farewell = std::move(shared->farewell);
            lock.unlock();
            if (farewell) farewell();
            return;
        }
    }
}

}  // namespace orvelune
