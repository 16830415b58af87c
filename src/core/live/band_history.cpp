#include "core/live/band_history.h"

#include <algorithm>

namespace orvelune {

BandHistory::BandHistory(size_t bins, size_t span)
    : bins_(bins), span_(std::max<size_t>(span, 1)), levels_(bins_ * span_, 0.0f), marks_(span_) {}

void BandHistory::add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks) {
    size_t at;
    if (count_ < span_) {
        at = slot(count_);
        ++count_;
    } else {
        at = first_;
        first_ = (first_ + 1) % span_;
    }
    float* column = &levels_[at * bins_];
    for (size_t bin = 0; bin < bins_; ++bin) column[bin] = bin < levels_db.size() ? float(levels_db[bin]) : -200.0f;
    marks_[at] = marks;
    ++frames_;
}

double BandHistory::level_db(size_t column, size_t bin) const {
    return levels_[slot(column) * bins_ + bin];
}

const std::vector<SpectrogramMark>& BandHistory::marks(size_t column) const {
    return marks_[slot(column)];
}

}  // namespace orvelune
