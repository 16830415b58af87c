/*
 * Keeps the latest samples in a fixed ring and hands them out in order of time. add overwrites the
 * oldest samples at next_, and samples works back from next_ by size_ to find where the oldest
 * lies.
 */
#include "core/live/recent_sound.h"

#include <algorithm>

namespace orvelune {

// At least one slot, since positions are taken modulo the ring's size.
RecentSound::RecentSound(size_t capacity) : ring_(std::max<size_t>(capacity, 1)) {}

void RecentSound::add(const std::vector<int16_t>& samples) {
    const size_t capacity = ring_.size();
    // Of a block longer than the ring only its end stays.
    const size_t skip = samples.size() > capacity ? samples.size() - capacity : 0;
    const int16_t* from = samples.data() + skip;
    size_t left = samples.size() - skip;
    while (left > 0) {
        // Copies up to the ring's end, then goes on from its start: with capacity 10 and next_ 8,
        // five samples go in as 2 and 3, leaving next_ at 3.
        const size_t run = std::min(left, capacity - next_);
        std::copy(from, from + run, ring_.begin() + long(next_));
        from += run;
        left -= run;
        next_ = (next_ + run) % capacity;
    }
    size_ = std::min(capacity, size_ + samples.size() - skip);
}

void RecentSound::clear() {
    next_ = 0;
    size_ = 0;
}

std::vector<int16_t> RecentSound::samples() const {
    std::vector<int16_t> ordered(size_);
    // The ring's size is added first so that the unsigned subtraction cannot wrap below zero.
    const size_t start = (next_ + ring_.size() - size_) % ring_.size();
    const size_t first_run = std::min(size_, ring_.size() - start);
    std::copy(ring_.begin() + long(start), ring_.begin() + long(start + first_run), ordered.begin());
    std::copy(ring_.begin(), ring_.begin() + long(size_ - first_run), ordered.begin() + long(first_run));
    return ordered;
}

}  // namespace orvelune
