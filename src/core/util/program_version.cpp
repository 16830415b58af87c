/*
 * Returns the version the build defines, or "unknown" without one.
 */
#include "core/util/program_version.h"

#ifndef ORVELUNE_VERSION
#define ORVELUNE_VERSION "unknown"
#endif

namespace orvelune {

std::string program_version() {
    return ORVELUNE_VERSION;
}

}  // namespace orvelune
