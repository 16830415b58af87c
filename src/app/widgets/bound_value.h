#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace orvelune {

// A value that widgets display: setting it tells every watcher, so a label
// bound to it shows the new value at once.
template <typename T>
class BoundValue {
public:
    explicit BoundValue(T initial = T{}) : value_(std::move(initial)) {}
    BoundValue(const BoundValue&) = delete;
    BoundValue& operator=(const BoundValue&) = delete;

    const T& get() const { return value_; }
    void set(T value) {
        value_ = std::move(value);
        for (const auto& watcher : watchers_) watcher(value_);
    }
    // The watcher is called with the current value at once and on every set.
    void watch(std::function<void(const T&)> watcher) {
        watcher(value_);
        watchers_.push_back(std::move(watcher));
    }

private:
    T value_;
    std::vector<std::function<void(const T&)>> watchers_;
};

}  // namespace orvelune
