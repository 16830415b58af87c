/*
 * Tests running calls on one worker thread under a deadline. run() blocks the caller until the
 * call returns or its time is up; start() and finish() split that into two steps. A call past its
 * deadline is left behind together with its thread, and the object then refuses further work. The
 * late calls wait on promises held by the test, so being late does not depend on machine load.
 */
#include "core/util/deadline_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace orvelune {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DeadlineThread, RunsEachCallOnItsOwnThreadInTurn) {
    DeadlineThread thread;
    std::vector<std::thread::id> ids;
    for (int call = 0; call < 3; ++call) {
        // Filling ids by reference needs no lock: once run() has returned true, the call is over.
        ASSERT_TRUE(thread.run([&] { ids.push_back(std::this_thread::get_id()); }, 2s));
    }
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], std::this_thread::get_id());
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_FALSE(thread.abandoned());
}

TEST(DeadlineThread, PassesTheCallsErrorToTheCaller) {
    DeadlineThread thread;
    EXPECT_THROW(thread.run([] { throw std::runtime_error("device gone"); }, 2s), std::runtime_error);
    // The error is delivered once and does not use up the thread: the next call still succeeds.
    EXPECT_TRUE(thread.run([] {}, 2s));
}

TEST(DeadlineThread, ALateCallIsLeftBehindAndItsFarewellRunsWhenItReturns) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto farewell_ran = std::make_shared<std::promise<void>>();
    std::future<void> farewell_done = farewell_ran->get_future();
    {
        DeadlineThread thread;
        const Clock::time_point start = Clock::now();
        // Both lambdas own what they use through shared copies, since they run on after the
        // DeadlineThread and this scope are gone.
        EXPECT_FALSE(thread.run([released] { released.wait(); }, 200ms, [farewell_ran] { farewell_ran->set_value(); }));
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 200ms);
        EXPECT_LT(waited, 2s);
        EXPECT_TRUE(thread.abandoned());

        std::atomic<bool> ran{false};
        // A refused call must be dropped, not queued behind the stuck one: run after the scope
        // ends, it would write through a dangling reference to ran.
        EXPECT_FALSE(thread.run([&] { ran = true; }, 2s));
        EXPECT_FALSE(ran);
        EXPECT_EQ(farewell_done.wait_for(0ms), std::future_status::timeout);
    }  // leaving a stuck thread behind does not wait for it
    release.set_value();
    EXPECT_EQ(farewell_done.wait_for(5s), std::future_status::ready);
}

// A caller that goes on while the call runs: start() returns at once, the
// thread says when the call is done, and finish() counts the deadline from
// the start, not from its own call.
TEST(DeadlineThread, AStartedCallSaysWhenItIsDoneAndIsFinishedLater) {
    DeadlineThread thread;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<std::thread::id> done;
    std::future<std::thread::id> done_on = done.get_future();
    ASSERT_TRUE(thread.start([released] { released.wait(); }, [&done] { done.set_value(std::this_thread::get_id()); }));
    EXPECT_TRUE(thread.busy());
    EXPECT_EQ(done_on.wait_for(50ms), std::future_status::timeout) << "start() did not wait for the call";
    release.set_value();
    ASSERT_EQ(done_on.wait_for(5s), std::future_status::ready);
    EXPECT_NE(done_on.get(), std::this_thread::get_id());
    EXPECT_TRUE(thread.finish(0ms)) << "a call already done is finished at once";
    EXPECT_FALSE(thread.busy());

    ASSERT_TRUE(thread.start([] { throw std::runtime_error("device gone"); }));
    EXPECT_THROW(thread.finish(2s), std::runtime_error);

    std::promise<void> never;
    std::shared_future<void> held = never.get_future().share();
    // The wait ends after 3 s, or sooner when the test drops the promise, so the abandoned thread
    // does not hang for good.
    ASSERT_TRUE(thread.start([held] { held.wait_for(3s); }));
    std::this_thread::sleep_for(250ms);
    const Clock::time_point asked = Clock::now();
    // Started at 0 ms with a 200 ms limit and asked at about 250 ms, the call is already late.
    // Counting from finish() would return near 450 ms and break the 100 ms bound below.
    EXPECT_FALSE(thread.finish(200ms)) << "the deadline passed before finish() was called";
    EXPECT_LT(Clock::now() - asked, 100ms);
    EXPECT_TRUE(thread.abandoned());
    EXPECT_FALSE(thread.start([] {}));
}

}  // namespace
}  // namespace orvelune
