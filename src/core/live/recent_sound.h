#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/detection/config.h"

namespace orvelune {

// The last `capacity` samples the live loop read, in a ring: a frame costs
// one copy, however long the ring.
class RecentSound {
public:
    static constexpr size_t TWO_MINUTES = 2 * 60 * SAMPLE_RATE;

    explicit RecentSound(size_t capacity = TWO_MINUTES);

    void add(const std::vector<int16_t>& samples);
    void clear();
    size_t size() const { return size_; }
    // Oldest first.
    std::vector<int16_t> samples() const;

private:
    std::vector<int16_t> ring_;
    size_t next_ = 0;
    size_t size_ = 0;
};

}  // namespace orvelune
