#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/util/thread_policy.h"

namespace orvelune {

// Work read in batches, processed on several threads at once (the caller's
// among them) and taken back one batch at a time in the order the batches
// were read, by whichever thread finishes the batch that is due. No thread
// hands work to another or waits for one, except when `in_flight` batches are
// out at once; so sums taken in `take` come out the same for any number of
// threads.
//
// `fill(Batch&)` reads the next batch, one call at a time, and returns false
// at the end; `make_processor()` runs once on each thread and gives what
// processes a batch there, `process(Batch&)`; `take(Batch&)` sees the batches
// in order, one call at a time. Batches are reused once taken. The first
// exception thrown by any of them stops every thread and is thrown again here.
template <typename Batch, typename Fill, typename MakeProcessor, typename Take>
void process_in_order(int threads, int64_t in_flight, Fill&& fill, MakeProcessor&& make_processor, Take&& take) {
    in_flight = std::max<int64_t>(in_flight, 1);  // with none out, no batch could ever be read
    struct Shared {
        std::mutex read_mutex;  // held while a batch is read: sent, ended
        int64_t sent = 0;
        bool ended = false;

        std::mutex mutex;  // everything below
        std::condition_variable room;
        std::map<int64_t, std::unique_ptr<Batch>> finished;
        std::vector<std::unique_ptr<Batch>> spare;
        int64_t taken = 0;
        bool taking = false;
        bool stopped = false;
        std::exception_ptr failure;
    } shared;

    const auto fail = [&shared] {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (!shared.failure) shared.failure = std::current_exception();
        shared.stopped = true;
        shared.room.notify_all();
    };

    // Takes back the due batches while no other thread does.
    const auto take_due = [&](std::unique_lock<std::mutex>& lock) {
        if (shared.taking) return;
        shared.taking = true;
        for (auto due = shared.finished.find(shared.taken); !shared.stopped && due != shared.finished.end();
             due = shared.finished.find(shared.taken)) {
            std::unique_ptr<Batch> batch = std::move(due->second);
            shared.finished.erase(due);
            lock.unlock();
            try {
                take(*batch);
            } catch (...) {
                lock.lock();
                shared.taking = false;
                throw;
            }
            lock.lock();
            ++shared.taken;
            shared.spare.push_back(std::move(batch));
            shared.room.notify_all();
        }
        shared.taking = false;
    };

    const auto work = [&] {
        try {
            auto process = make_processor();
            for (;;) {
                std::unique_ptr<Batch> batch;
                int64_t index = 0;
                {
                    std::lock_guard<std::mutex> read_lock(shared.read_mutex);
                    if (shared.ended) return;
                    {
                        std::unique_lock<std::mutex> lock(shared.mutex);
                        shared.room.wait(lock,
                                         [&] { return shared.stopped || shared.sent - shared.taken < in_flight; });
                        if (shared.stopped) return;
                        if (shared.spare.empty()) {
                            batch = std::make_unique<Batch>();
                        } else {
                            batch = std::move(shared.spare.back());
                            shared.spare.pop_back();
                        }
                    }
                    if (!fill(*batch)) {
                        shared.ended = true;
                        return;
                    }
                    index = shared.sent++;
                }
                process(*batch);
                std::unique_lock<std::mutex> lock(shared.mutex);
                if (shared.stopped) return;
                shared.finished[index] = std::move(batch);
                take_due(lock);
            }
        } catch (...) {
            fail();
        }
    };

    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    } catch (...) {
        fail();
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (shared.failure) std::rethrow_exception(shared.failure);
}

}  // namespace orvelune
