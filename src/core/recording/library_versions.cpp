/*
 * Builds the list of analysis libraries with the versions they report at run time, stripped of
 * each library's own name.
 */
#include "core/recording/library_versions.h"

#include <fftw3.h>
#include <sndfile.h>
#include <soxr.h>

#include <cstring>

namespace orvelune {

namespace {

// "1.2.0" of "libsndfile-1.2.0": the libraries put their own names first.
std::string without_prefix(const char* reported, const char* prefix) {
    // A null report becomes an empty version.
    if (!reported) return {};
    const size_t length = std::strlen(prefix);
    // Text without the expected prefix is kept whole, so a changed format still shows.
    return std::strncmp(reported, prefix, length) == 0 ? reported + length : reported;
}

}  // namespace

std::vector<LibraryVersion> analysis_libraries() {
    return {
        {"libsndfile", without_prefix(sf_version_string(), "libsndfile-")},
        {"FFmpeg (libavformat, libavcodec, libswresample)", ""},
        {"libsoxr", without_prefix(soxr_version(), "libsoxr-")},
        {"FFTW", without_prefix(fftw_version, "fftw-")},
    };
}

}  // namespace orvelune
