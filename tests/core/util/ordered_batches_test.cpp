/*
 * Tests a pipeline with three steps: fill reads batches in turn, processors work on them in
 * parallel, and take receives them in the order read. run() drives it with numbered batches and
 * can make one step throw. The tests then look at what was taken, how many processors were made
 * and which error came out.
 */
#include "core/util/ordered_batches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace orvelune {
namespace {

// Process sets squared from number, so a batch that reaches take unprocessed is caught by the
// mismatch; the -1 makes this hold for batch 0 too.
struct Numbered {
    int64_t number = -1;
    int64_t squared = -1;
};

struct Outcome {
    std::vector<int64_t> taken;
    std::atomic<int> processors{0};
};

// Batches 0 .. count-1, processed with uneven pauses so they finish out of
// order; `fail_at` names the step and batch that throw.
void run(Outcome& run, int threads, int64_t count, const std::string& fail_in = "", int64_t fail_at = -1) {
    // Neither next nor Outcome::taken is locked: fill must not run on two threads at once, and nor
    // must take.
    int64_t next = 0;
    process_in_order<Numbered>(
        threads, 2 * threads + 2,
        [&](Numbered& batch) {
            if (next == count) return false;
            if (fail_in == "fill" && next == fail_at) throw std::runtime_error("fill");
            batch.number = next++;
            return true;
        },
        [&] {
            // Called once for each thread, even with no batches to process, which the test checks
            // by count.
            ++run.processors;
            return [&](Numbered& batch) {
                if (fail_in == "process" && batch.number == fail_at) throw std::runtime_error("process");
                // Pauses in microseconds: batch 1 waits 119, batch 2 waits 238 and batch 3 only
                // 57, so later batches can overtake earlier ones.
                std::this_thread::sleep_for(std::chrono::microseconds((batch.number * 7919) % 300));
                batch.squared = batch.number * batch.number;
            };
        },
        [&](Numbered& batch) {
            if (fail_in == "take" && batch.number == fail_at) throw std::runtime_error("take");
            EXPECT_EQ(batch.squared, batch.number * batch.number);
            run.taken.push_back(batch.number);
        });
}

TEST(ProcessInOrder, TakesEveryBatchOnceInTheOrderReadOnAnyNumberOfThreads) {
    for (const int threads : {1, 2, 3, 8}) {
        for (const int64_t count : {0, 1, 5, 200}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " batches");
            Outcome result;
            run(result, threads, count);
            EXPECT_EQ(result.processors, threads);
            ASSERT_EQ(result.taken.size(), size_t(count));
            for (int64_t i = 0; i < count; ++i) ASSERT_EQ(result.taken[size_t(i)], i);
        }
    }
}

TEST(ProcessInOrder, AFailureAnywhereStopsEveryThreadAndIsThrownToTheCaller) {
    for (const std::string where : {"fill", "process", "take"}) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(where + " on " + std::to_string(threads) + " threads");
            Outcome result;
            try {
                // With 400 batches and a failure at 50, much input is left when the error strikes.
                // Batches before 50 may be lost as well, so the size below is only an upper bound.
                run(result, threads, 400, where, 50);
                ADD_FAILURE() << "nothing thrown";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(error.what(), where);
            }
            // What was taken is in order and stops before the failing batch.
            ASSERT_LE(result.taken.size(), 50u);
            for (size_t i = 0; i < result.taken.size(); ++i) ASSERT_EQ(result.taken[i], int64_t(i));
        }
    }
}

}  // namespace
}  // namespace orvelune
