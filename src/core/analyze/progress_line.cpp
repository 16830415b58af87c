/*
 * Keeps one fraction per file and draws their mean as a single line that overwrites itself.
 * update() and finished() change the state under mutex_ and pass on to draw(), which decides
 * whether it is time to write. write_line() and clear() take the line away again; showing_ tells
 * them whether there is one to erase.
 */
#include "core/analyze/progress_line.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "core/util/number_format.h"
#include "core/util/text_util.h"

namespace orvelune {

namespace {

constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
constexpr size_t LONGEST_NAME = 48;
// Back to the first column, then the terminal sequence that erases to the end of the line.
const char* const ERASE_LINE = "\r\x1b[K";

// The name's end, which tells files apart, when it is too long.
std::string shortened(const std::string& name) {
    if (name.size() <= LONGEST_NAME) return name;
    // Three of the 48 bytes go to the dots: a name of 60 bytes is cut at 60 - 45 = 15. The loop
    // then steps over UTF-8 continuation bytes, so that no character is split.
    size_t from = name.size() - (LONGEST_NAME - 3);
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
    return "..." + name.substr(from);
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& terminal, size_t files, bool shown, Clock::time_point start,
                           Clock::duration first_after)
    : terminal_(terminal),
      files_(files),
      shown_(shown),
      start_(start),
      first_after_(first_after),
      fractions_(files, 0.0) {}

ProgressLine::~ProgressLine() {
    clear();
}

std::string ProgressLine::text(size_t done, size_t files, double share, double seconds_left, const std::string& name) {
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(files) + "] " +
                       std::to_string(int(std::floor(100 * std::clamp(share, 0.0, 1.0)))) + " %";
    if (std::isfinite(seconds_left)) {
        const std::string clock = clock_text(std::round(seconds_left));  // "0:37.00"
        // Cuts off the point and the hundredths, which the rounding has made zero: "0:37.00"
        // becomes "0:37".
        line += " \xC2\xB7 " + clock.substr(0, clock.size() - 3) + " left";
    }
    if (!name.empty()) line += " \xC2\xB7 " + shortened(terminal_text(name));
    return line;
}

void ProgressLine::update(size_t index, const std::string& name, double fraction, Clock::time_point now) {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < fractions_.size()) fractions_[index] = std::clamp(fraction, 0.0, 1.0);
    name_ = name;
    draw(now);
}

void ProgressLine::finished(size_t index, Clock::time_point now) {
    if (!shown_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < fractions_.size()) fractions_[index] = 1.0;
    ++done_;
    draw(now);
}

void ProgressLine::write_line(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (showing_) terminal_ << ERASE_LINE;
    // With showing_ false the redraw interval no longer holds draw() back, so the progress can
    // return below this line at the next update.
    showing_ = false;
    drawn_at_ = {};
    terminal_ << terminal_text(line) << '\n' << std::flush;
}

void ProgressLine::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (showing_) terminal_ << ERASE_LINE << std::flush;
    showing_ = false;
}

// Needs mutex_ held by the caller. A call that comes too early draws nothing, but the state it
// brought is kept for the next drawing.
void ProgressLine::draw(Clock::time_point now) {
    if (now - start_ < first_after_ || (showing_ && now - drawn_at_ < REDRAW_EVERY)) return;
    double sum = 0;
    for (const double fraction : fractions_) sum += fraction;
    const double share = files_ > 0 ? sum / double(files_) : 1.0;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Time spent, scaled by work left over work done: a share of 0.25 after 10 s gives 10 * 0.75 /
    // 0.25 = 30 s. Up to a share of 0.01 it is NaN, and text() leaves the time out.
    const double left = share > 0.01 ? elapsed * (1 - share) / share : std::nan("");
    terminal_ << ERASE_LINE << text(done_, files_, share, left, name_) << std::flush;
    showing_ = true;
    drawn_at_ = now;
}

}  // namespace orvelune
