/*
 * Keeps the current sink in one atomic pointer; null stands for std::cout and is resolved at each
 * call.
 */
#include "core/util/diagnostics.h"

#include <atomic>
#include <iostream>

namespace orvelune {

namespace {

std::atomic<std::ostream*> sink{nullptr};

}  // namespace

std::ostream& diagnostics() {
    std::ostream* set = sink.load();
    return set ? *set : std::cout;
}

std::ostream* set_diagnostics(std::ostream* to) {
    return sink.exchange(to);
}

}  // namespace orvelune
