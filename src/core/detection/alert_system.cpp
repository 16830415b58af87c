/*
 * Matches frequencies to band rows and appends alert lines to a log file. The band functions share
 * one window rule, a row's centre plus or minus a tolerance of it, and skip rows whose start is
 * not below their end, so they agree on what matches. Logging formats the line first, then opens,
 * writes and closes the file within the call, and failures are thrown.
 */
#include "core/detection/alert_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/util/local_time.h"
#include "core/util/number_format.h"

namespace orvelune {

// The window comes from the row's centre, not its edges: at 0.02 the 4 to 8 Hz row reaches only
// 5.88 to 6.12 Hz, so 5 Hz misses it.
const FrequencyBand* match_frequency_to_band(double freq, const std::vector<FrequencyBand>& bands,
                                             double global_tolerance, bool debug, std::ostream& out) {
    const FrequencyBand* closest = nullptr;
    double closest_center = 0.0;
    double closest_diff = std::numeric_limits<double>::infinity();
    for (const FrequencyBand& band : bands) {
        if (!(band.start < band.end)) continue;
        const BandWindow window = band_window(band, global_tolerance);
        const double diff = std::abs(freq - window.centre);
        // The first fit wins even when a later row is closer: 981.5 Hz lies 18.5 from centre 963
        // (reach 19.26) and 17.5 from centre 999, yet gets the 963 row.
        if (diff <= window.reach) return &band;
        if (diff < closest_diff) {
            closest = &band;
            closest_center = window.centre;
            closest_diff = diff;
        }
    }
    if (debug && closest) {
        out << "[DEBUG] Closest band: " << closest->label << " (center " << format_fixed(closest_center, 1)
            << " Hz), diff: " << format_fixed(closest_diff, 2) << " Hz\n";
    }
    return nullptr;
}

bool band_window_holds(const FrequencyBand& band, double freq, double global_tolerance) {
    if (!(band.start < band.end)) return false;
    const BandWindow window = band_window(band, global_tolerance);
    return std::abs(freq - window.centre) <= window.reach;
}

BandReach band_match_reach(const std::vector<FrequencyBand>& bands, double global_tolerance) {
    // Starting inverted lets the first valid row set both ends; with no valid row the range stays
    // inverted and holds no frequency.
    BandReach reach{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const FrequencyBand& band : bands) {
        if (!(band.start < band.end)) continue;
        const BandWindow window = band_window(band, global_tolerance);
        reach.low = std::min(reach.low, window.low());
        reach.high = std::max(reach.high, window.high());
    }
    return reach;
}

std::string format_alert_file_line(const std::string& stamp, double frequency, double magnitude,
                                   const std::optional<std::string>& label) {
    const std::string shown_label = label && !label->empty() ? *label : "Unknown";
    return "[" + stamp + "] ALERT: " + shown_label + " \u2014 " + format_fixed(frequency, 1) +
           " Hz, Magnitude: " + format_fixed(magnitude, 1);
}

namespace {

[[noreturn]] void throw_file_error(int error, const char* what) {
    throw std::system_error(error, std::generic_category(), std::string(what) + " alert log file " + ALERT_LOG_FILE);
}

[[noreturn]] void throw_not_a_file() {
    throw std::runtime_error(std::string("cannot open alert log file ") + ALERT_LOG_FILE +
                             ": it is not a regular file");
}

// Opens the log for appending without ever waiting: a FIFO or a device of
// that name would otherwise hold the caller until something reads it.
int open_log_file() {
    const int fd = open(ALERT_LOG_FILE, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking open with ENXIO.
        if (errno == ENXIO) throw_not_a_file();
        throw_file_error(errno, "cannot open");
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw_not_a_file();
    }
    return fd;
}

// Writes all of `text` at the end of the open file or, failing that, cuts the
// file back to the size it had and reports why.
void append_whole(int fd, const std::string& text) {
    struct stat before {};
    if (fstat(fd, &before) != 0) throw_file_error(errno, "cannot inspect");
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before ftruncate can overwrite errno; a write of zero bytes sets no errno, so
            // it is reported as EIO.
            const int error = n < 0 ? errno : EIO;
            if (written > 0 && ftruncate(fd, before.st_size) != 0) {
                throw_file_error(errno, "left a partial line in");
            }
            throw_file_error(error, "cannot write to");
        }
        // A short write is not a failure: the loop goes on with the remaining bytes.
        written += static_cast<size_t>(n);
    }
}

}  // namespace

// The line is built before the file is opened, so an exception while formatting leaves no
// descriptor behind.
void log_alert_to_file(double frequency, double magnitude, const std::optional<std::string>& label) {
    const std::string line =
        format_alert_file_line(local_time_text("%Y-%m-%d %H:%M:%S"), frequency, magnitude, label) + "\n";
    const int fd = open_log_file();
    try {
        append_whole(fd, line);
    } catch (...) {
        close(fd);
        throw;
    }
    // Outside the try block, so the descriptor is not closed twice; a failure reported only at
    // close still reaches the caller.
    if (close(fd) != 0) throw_file_error(errno, "cannot close");
}

}  // namespace orvelune
