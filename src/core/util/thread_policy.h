#pragma once

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <thread>

namespace orvelune {

// How analyses share the processor.

// The processor's cores this process may run on (taskset, a container's
// CPU set), at least one; all of the machine's where that cannot be told.
inline int processor_cores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The threads asked for (above 0), or one a core.
inline int threads_or_cores(int asked) {
    return asked > 0 ? asked : processor_cores();
}

// More threads than this only wait for each other.
inline int most_threads() {
    return 4 * processor_cores();
}

// Several files go side by side, one thread each; one file alone gets every
// thread.
struct ThreadShare {
    int files_at_once;
    int threads_per_file;
};
inline ThreadShare share_threads(int threads, size_t files) {
    return {std::max(1, std::min<int>(threads, int(files))), files == 1 ? threads : 1};
}

// An analysis beside the live window: its loop keeps a core for itself.
inline int threads_beside_live_loop() {
    return std::max(1, processor_cores() - 1);
}

}  // namespace orvelune
