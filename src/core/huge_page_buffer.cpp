#include "huge_page_buffer.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace orvelune {

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

}  // namespace

HugePageBuffer::HugePageBuffer(size_t bytes) : data_(nullptr), mapped_(0) {
    if (bytes == 0) return;
    // One huge page more than needed, so that an aligned start fits.
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const size_t total = rounded + HUGE_PAGE;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(base);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    if (aligned > start) ::munmap(start, size_t(aligned - start));
    const size_t after = size_t(start + total - (aligned + rounded));
    if (after > 0) ::munmap(aligned + rounded, after);
    mapped_ = rounded;
    data_ = aligned;
    ::madvise(data_, mapped_, MADV_HUGEPAGE);
}

HugePageBuffer::~HugePageBuffer() {
    if (data_) ::munmap(data_, mapped_);
}

}  // namespace orvelune
