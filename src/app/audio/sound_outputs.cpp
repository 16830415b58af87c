/*
 * Talks to the sound server in two ways. Listing the outputs drives a private main loop on the
 * caller's thread: the state callback sends two queries once the context is ready, their callbacks
 * fill a Query on the stack, and the loop ends when both have answered, the connection fails or
 * the time is up. Watching an output uses a threaded loop instead, whose callbacks learn the
 * sink's index and then compare it with removal events, leaving an atomic flag for other threads
 * to read.
 */
#include "app/audio/sound_outputs.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>

namespace orvelune {

namespace {

struct Query {
    SoundOutputs result;
    std::string default_sink;
    int pending = 0;  // answers still to come
    bool failed = false;
};

void on_server(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<Query*>(data);
    // Without a default sink the name stays unset, but the answer still counts; the outputs then
    // keep the server's order.
    if (info && info->default_sink_name) query->default_sink = info->default_sink_name;
    --query->pending;
}

void on_sink(pa_context*, const pa_sink_info* info, int end, void* data) {
    auto* query = static_cast<Query*>(data);
    // The server calls this once for each sink with end at 0, then once more with end set,
    // positive after the last sink and negative on an error. Only that closing call settles the
    // query.
    if (end != 0) {
        --query->pending;
        return;
    }
    if (!info || !info->name || !info->monitor_source_name) return;
    query->result.outputs.push_back(
        {info->name, info->description ? info->description : info->name, info->monitor_source_name});
}

void on_state(pa_context* context, void* data) {
    auto* query = static_cast<Query*>(data);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            query->result.server = true;
            // One for the server's info and one for the whole sink list, however many sinks it
            // holds.
            query->pending = 2;
            pa_operation_unref(pa_context_get_server_info(context, on_server, query));
            pa_operation_unref(pa_context_get_sink_info_list(context, on_sink, query));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            query->failed = true;
            break;
        default:
            break;
    }
}

}  // namespace

SoundOutputs list_sound_outputs(std::chrono::milliseconds patience) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    Query query;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return {};
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Orvelune");
    if (context) {
        pa_context_set_state_callback(context, on_state, &query);
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) query.failed = true;
        // The loop waits in poll at most until the deadline, so a frozen
        // server costs that much and no more.
        while (!query.failed && !(query.result.server && query.pending == 0)) {
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            // The timeout is in microseconds and is worked out anew each round, so many small
            // events cannot stretch the total wait.
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0) {
                break;
            }
        }
        // The count is also 0 before the context is ready, so it means nothing without the server
        // flag.
        const bool answered = query.result.server && query.pending == 0;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        // A list cut short by the deadline is dropped whole rather than passed off as complete.
        if (!answered) query.result = SoundOutputs{};
    }
    pa_mainloop_free(loop);

    std::vector<SoundOutput>& outputs = query.result.outputs;
    // Moves the default output to the front and keeps the order of the rest: A, B, C with B as
    // default becomes B, A, C.
    std::stable_partition(outputs.begin(), outputs.end(),
                          [&](const SoundOutput& output) { return output.name == query.default_sink; });
    return query.result;
}

std::string sound_of(const SoundOutput& output) {
    return "Sound of " + output.description;
}

SoundOutputWatch::SoundOutputWatch(std::string output_name) : name_(std::move(output_name)), index_(PA_INVALID_INDEX) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Orvelune output watch");
    if (!context_) return;
    pa_context_set_state_callback(context_, on_state, this);
    // The loop's thread is not running yet, so the context can be set up without taking the lock.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    pa_threaded_mainloop_start(loop_);
}

SoundOutputWatch::~SoundOutputWatch() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    // Stopping joins the loop's thread, which needs the lock to finish, so it must be released
    // first.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

// On the client library's thread.
void SoundOutputWatch::on_state(pa_context* context, void* data) {
    auto* self = static_cast<SoundOutputWatch*>(data);
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    pa_context_set_subscribe_callback(
        context,
        [](pa_context*, pa_subscription_event_type_t event, uint32_t index, void* data) {
            auto* watch = static_cast<SoundOutputWatch*>(data);
            const bool sink = (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK;
            const bool removed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
            if (sink && removed && index == watch->index_) watch->gone_ = true;
        },
        self);
    // Subscribing comes before the lookup, so a sink removed between the two is not missed: either
    // the lookup fails to find it or its removal is reported after the index is known.
    pa_operation* subscribed = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr);
    if (subscribed) pa_operation_unref(subscribed);
    pa_operation* looked_up = pa_context_get_sink_info_by_name(
        context, self->name_.c_str(),
        [](pa_context*, const pa_sink_info* info, int end, void* data) {
            auto* watch = static_cast<SoundOutputWatch*>(data);
            // A sink that exists gives two calls, one with its info and one with end set. The
            // index stored by the first keeps the second from being taken for a missing sink.
            if (info) {
                watch->index_ = info->index;
            } else if (end != 0 && watch->index_ == PA_INVALID_INDEX) {
                watch->gone_ = true;  // not there to begin with
            }
        },
        self);
    if (looked_up) pa_operation_unref(looked_up);
}

}  // namespace orvelune
