#pragma once

#include <cstddef>

namespace orvelune {

// Zeroed memory for a few megabytes that one piece of work reuses throughout,
// asked to be backed by 2 MB pages where the kernel allows: it then costs a
// page fault per 2 MB instead of one per 4 KB, which on some virtual machines
// is the larger part of touching it.
class HugePageBuffer {
public:
    explicit HugePageBuffer(size_t bytes);
    ~HugePageBuffer();
    HugePageBuffer(const HugePageBuffer&) = delete;
    HugePageBuffer& operator=(const HugePageBuffer&) = delete;

    void* data() const { return data_; }

private:
    void* data_;
    size_t mapped_;
};

// Lets the rest of the process's allocations share one heap whose next 2 MB
// the kernel may back with one huge page, for a process that is about to make
// a megabyte or two of buffers on two threads: in 4 KB pages they cost some
// 500 faults. Blocks up to 256 KB then come from the heap, which is not given
// back. Call it once, before the buffers are made.
void back_heap_with_huge_pages();

}  // namespace orvelune
