#pragma once

#include <atomic>
#include <csignal>
#include <thread>

namespace orvelune {

// SIGINT and SIGTERM, taken by a thread of their own rather than ending the
// process where it stands: the first asks the run to stop (stopping()), so
// that no new work starts and files being written are finished or taken
// away; a second ends the process at once. Made before any other thread, so
// that every thread leaves the two signals to it.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    const std::atomic<bool>& stopping() const { return stopping_; }
    // The signal that asked it, 0 before one has.
    int signal() const { return signal_.load(); }

private:
    void wait_for_signals();

    sigset_t signals_;
    sigset_t before_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> signal_{0};
    std::atomic<bool> ending_{false};
    std::thread waiter_;
};

}  // namespace orvelune
