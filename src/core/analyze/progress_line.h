#pragma once

#include <chrono>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace orvelune {

// How far the analysis of many files has come, on one line of a terminal
// that rewrites itself: "[3/12] 41 % · 0:37 left · t3.mp3". Shown only once
// the work has taken a second; a line written through it comes above.
// Every call may come from any thread.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    // Nothing is shown when `shown` is false: the lines pass through. The
    // progress shows once the work has taken `first_after`.
    ProgressLine(std::ostream& terminal, size_t files, bool shown, Clock::time_point start = Clock::now(),
                 Clock::duration first_after = std::chrono::seconds(1));
    ~ProgressLine();

    // File `index` (0-based) is being analyzed and has come `fraction` of the way.
    void update(size_t index, const std::string& name, double fraction, Clock::time_point now = Clock::now());
    // File `index` is done with.
    void finished(size_t index, Clock::time_point now = Clock::now());
    // A whole line, above the progress, as terminal_text shows it.
    void write_line(const std::string& line);
    // Takes the progress line away.
    void clear();

    // The line as it would be shown.
    static std::string text(size_t done, size_t files, double share, double seconds_left, const std::string& name);

private:
    void draw(Clock::time_point now);

    std::mutex mutex_;
    std::ostream& terminal_;
    const size_t files_;
    const bool shown_;
    const Clock::time_point start_;
    const Clock::duration first_after_;
    Clock::time_point drawn_at_{};
    std::vector<double> fractions_;
    size_t done_ = 0;
    std::string name_;
    bool showing_ = false;
};

}  // namespace orvelune
