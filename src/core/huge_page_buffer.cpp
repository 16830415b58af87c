#include "huge_page_buffer.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace orvelune {

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;
// What the heap grows by at a time.
constexpr size_t HEAP_STEP = size_t(32) << 20;
// Blocks from this size on are mapped apart, as usual; the transforms'
// buffers of 128 KB are not.
constexpr size_t LARGEST_HEAP_BLOCK = size_t(256) << 10;

uintptr_t huge_page_above(uintptr_t address) {
    return (address + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
}

}  // namespace

// Kept for good, and where the compiler cannot tell that it is never read.
void* block_before_huge_pages = nullptr;

HugePageBuffer::HugePageBuffer(size_t bytes) : data_(nullptr), mapped_(0) {
    if (bytes == 0) return;
    // One huge page more than needed, so that an aligned start fits.
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    const size_t total = rounded + HUGE_PAGE;
    void* base = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(base);
    char* aligned = reinterpret_cast<char*>(huge_page_above(reinterpret_cast<uintptr_t>(start)));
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

void back_heap_with_huge_pages() {
    mallopt(M_ARENA_MAX, 1);
    // Until the block below is kept, even blocks of megabytes, as the probe
    // and that block, come from the heap.
    mallopt(M_MMAP_THRESHOLD, int(HEAP_STEP));
    mallopt(M_TRIM_THRESHOLD, int(2 * HEAP_STEP));
    mallopt(M_TOP_PAD, int(HEAP_STEP));
    // Grows the heap by a step now, while nearly all of it is untouched, and
    // marks one 2 MB stretch from the first boundary past what is touched by
    // then: the probe's start, and its end, where the heap's free part then
    // began. A stretch gets a huge page at its first touch only if none of its
    // 4 KB pages was touched before. Freed, the probe is where the heap's free
    // part starts again; a block kept to the boundary makes the buffers start
    // past it. Two threads' buffers fit in the stretch; what grows with a
    // recording's length lies past it, in 4 KB pages, so that resident memory
    // grows by what it holds rather than in steps of 2 MB.
    void* const probe = std::malloc(HUGE_PAGE);
    if (probe) {
        const auto start = reinterpret_cast<uintptr_t>(probe);
        std::free(probe);
        const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
        const uintptr_t from = huge_page_above(start + HUGE_PAGE + 64);
        if (end > from + HUGE_PAGE) {
            ::madvise(reinterpret_cast<void*>(from), HUGE_PAGE, MADV_HUGEPAGE);
            block_before_huge_pages = std::malloc(from - start + 64);
        }
    }
    mallopt(M_MMAP_THRESHOLD, int(LARGEST_HEAP_BLOCK));
}

}  // namespace orvelune
