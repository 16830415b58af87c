/*
 * Keeps the latest spectrum columns in a ring of parallel arrays and puts one column into words
 * for the pointer. Heard frames and stopped time both take their slot from next_slot(), and
 * readers go through slot(), which turns an age-ordered column into its place in the ring. A slot
 * is reused without being cleared, so each writer must fill its levels, marks, stopped flag and
 * time.
 */
#include "core/live/band_history.h"

#include <algorithm>
#include <cmath>

#include "core/detection/alert_system.h"
#include "core/detection/config.h"
#include "core/signal/bins.h"
#include "core/util/number_format.h"

namespace orvelune {

namespace {

constexpr float FLOOR_DB = -200.0f;

}  // namespace

BandHistory::BandHistory(size_t bins, size_t span)
    : bins_(bins),
      span_(std::max<size_t>(span, 1)),
      levels_(bins_ * span_, 0.0f),
      marks_(span_),
      stopped_(span_, false),
      at_s_(span_, 0.0) {}

// Until the ring is full the columns grow from first_; after that the oldest slot is handed out
// and first_ moves on. With a span of 3 and first_ at 0, slot 0 is returned and first_ becomes 1,
// so slot 0 is now column 2, the newest.
size_t BandHistory::next_slot() {
    if (count_ < span_) return slot(count_++);
    const size_t at = first_;
    first_ = (first_ + 1) % span_;
    return at;
}

void BandHistory::add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks,
                            double at_s) {
    const size_t at = next_slot();
    float* column = &levels_[at * bins_];
    // A frame with fewer levels than bins gets the floor for the rest, or the reused slot would
    // still show the old column's levels there.
    for (size_t bin = 0; bin < bins_; ++bin) column[bin] = bin < levels_db.size() ? float(levels_db[bin]) : FLOOR_DB;
    marks_[at] = marks;
    stopped_[at] = false;
    at_s_[at] = at_s;
    ++frames_;
}

size_t BandHistory::add_stopped(double from_s, double to_s, double frame_s) {
    // Written as negated comparisons so that NaN is turned away along with empty or reversed
    // spans.
    if (!(to_s > from_s) || !(frame_s > 0)) return 0;
    const double whole = std::floor((to_s - from_s) / frame_s + 0.5);
    // With a span of 8, 10 s at 0.5 s a column makes 20 whole columns: 8 are kept, 12 are skipped,
    // and the first kept one is stamped from_s + 6 s.
    const size_t count = size_t(std::min(whole, double(span_)));
    // The newest stopped columns are the ones that stay when there are more
    // than the ring holds.
    const double skipped = whole - double(count);
    for (size_t index = 0; index < count; ++index) {
        const size_t at = next_slot();
        std::fill_n(&levels_[at * bins_], bins_, FLOOR_DB);
        marks_[at].clear();
        stopped_[at] = true;
        at_s_[at] = from_s + (skipped + double(index)) * frame_s;
    }
    return count;
}

double BandHistory::level_db(size_t column, size_t bin) const {
    return levels_[slot(column) * bins_ + bin];
}

const std::vector<SpectrogramMark>& BandHistory::marks(size_t column) const {
    return marks_[slot(column)];
}

std::string band_history_readout(const BandHistory& history, size_t column, double freq, const std::string& clock) {
    const std::string dot = " \xC2\xB7 ";
    if (history.stopped(column)) return clock + dot + LISTENING_STOPPED;
    const size_t bin = std::min(history.bins() - 1, size_t(nearest_bin(std::max(0.0, freq), BIN_WIDTH_HZ)));
    std::string text = clock + dot + format_fixed(freq, 1) + " Hz" + dot +
                       format_fixed(history.level_db(column, bin), 1) + " dB FS" + dot;
    const FrequencyBand* band = match_frequency_to_band(freq);
    text += band ? band->label : std::string("no band");
    const std::vector<SpectrogramMark>& marks = history.marks(column);
    // The difference is taken in signed numbers, so a mark one bin below gives -1 rather than
    // wrapping round.
    if (std::any_of(marks.begin(), marks.end(),
                    [&](const SpectrogramMark& mark) { return std::abs(long(mark.bin) - long(bin)) <= 1; })) {
        text += dot + "detected";
    }
    return text;
}

}  // namespace orvelune
