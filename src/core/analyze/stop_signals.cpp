/*
 * Blocks SIGINT and SIGTERM in the constructing thread, whose mask later threads inherit, and has
 * one thread collect them with sigwait.
 */
#include "core/analyze/stop_signals.h"

#include <pthread.h>
#include <unistd.h>

namespace orvelune {

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &before_);
    waiter_ = std::thread([this] { wait_for_signals(); });
}

StopSignals::~StopSignals() {
    // Set before the signal is sent, so that the waiter takes this SIGTERM as its end and not as a
    // request to stop.
    ending_ = true;
    pthread_kill(waiter_.native_handle(), SIGTERM);
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void StopSignals::wait_for_signals() {
    for (;;) {
        int received = 0;
        if (sigwait(&signals_, &received) != 0) continue;
        if (ending_) return;
        if (signal_.load() != 0) _exit(128 + received);
        signal_ = received;
        stopping_ = true;
    }
}

}  // namespace orvelune
