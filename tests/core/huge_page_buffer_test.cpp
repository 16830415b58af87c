/*
 * Checks a buffer meant to sit in 2 MiB pages and a process-wide switch meant to put heap blocks
 * in such pages. The evidence comes from the kernel: once memory has been written,
 * /proc/self/smaps is parsed into mappings, the one containing an address is looked up, and its
 * huge page figure must reach 2048 kB, one whole huge page. Where the kernel setting offers no
 * huge pages, the tests skip that check.
 */
#include "huge_page_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace orvelune {
namespace {

// The kernel puts brackets around the active choice, as in "always [madvise] never", so the
// brackets are part of the search. An unreadable file leaves the text empty and the answer false.
bool kernel_gives_huge_pages_when_asked() {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(setting, text);
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

struct Mapping {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    long huge_kb = 0;
};

// This process's mappings with the huge pages each holds, from /proc/self/smaps.
std::vector<Mapping> mappings() {
    std::vector<Mapping> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0;
        uintptr_t end = 0;
        char dash = 0;
        std::istringstream words(line);
        // A mapping starts with a line such as "7f00-7f20 rw-p". Field names can begin with hex
        // digits too: "AnonHugePages" yields A, then n where the dash should be, and so falls
        // through to the next branch.
        if (words >> std::hex >> begin >> dash >> end && dash == '-') {
            found.push_back({begin, end, 0});
        } else if (line.rfind("AnonHugePages:", 0) == 0 && !found.empty()) {
            // The label is 14 characters long; stol skips the blanks after it and stops before
            // "kB".
            found.back().huge_kb = std::stol(line.substr(14));
        }
    }
    return found;
}

// Gives -1 when no mapping holds the address, which fails a check for at least 2048 as too few
// huge pages would.
long huge_kb_around(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const Mapping& mapping : mappings()) {
        if (mapping.begin <= at && at < mapping.end) return mapping.huge_kb;
    }
    return -1;
}

bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(HugePageBuffer, IsZeroedAlignedToTwoMegabytesAndBackedByHugePagesOnceTouched) {
    constexpr size_t bytes = size_t(5) << 20;
    HugePageBuffer buffer(bytes);
    auto* data = static_cast<unsigned char*>(buffer.data());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % (size_t(2) << 20), 0u);
    size_t nonzero = 0;
    for (size_t i = 0; i < bytes; i += 512) nonzero += data[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    // Reading alone may be served from a shared zero page, so the memory is written before its
    // huge pages are counted.
    std::memset(data, 1, bytes);
    if (!kernel_gives_huge_pages_when_asked()) GTEST_SKIP() << "this kernel gives no huge pages";
    EXPECT_GE(huge_kb_around(data), 2048);
}

// Run in a child process: it changes how the whole process allocates.
TEST(HugePageBuffer, HeapBlocksMadeAfterTheHeapIsBackedWithHugePagesLieInHugePages) {
    if (built_with_address_sanitizer()) GTEST_SKIP() << "the sanitizer has a heap of its own";
    if (!kernel_gives_huge_pages_when_asked()) GTEST_SKIP() << "this kernel gives no huge pages";
    EXPECT_EXIT(
        {
            back_heap_with_huge_pages();
            // What an analysis makes on two threads: transform buffers, spectra.
            std::vector<void*> blocks;
            for (int i = 0; i < 4; ++i) blocks.push_back(std::malloc(131072));
            for (int i = 0; i < 8; ++i) blocks.push_back(std::malloc(65536));
            bool all_in_huge_pages = true;
            for (void* block : blocks) {
                // 65536 is the smaller of the two block sizes, so this write stays inside the
                // block in both cases.
                std::memset(block, 1, 65536);
                all_in_huge_pages = all_in_huge_pages && huge_kb_around(block) >= 2048;
            }
            std::exit(all_in_huge_pages ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvelune
