/*
 * Levels live as one byte per bin in levels_, column after column, and marks_ runs parallel to it,
 * so both must grow and shrink together. add_frame folds a frame into the last column, and when a
 * new column is due but the limit is reached, halve first joins neighbours in pairs.
 */
#include "core/recording/spectrogram.h"

#include <algorithm>
#include <cmath>

namespace orvelune {

namespace {

constexpr double STEPS_PER_DB = 2.0;

// With the floor at -127.5 dB, -20.3 dB gives 214.4, is stored as 214 and reads back as -20.5 dB.
uint8_t quantize(double level_db) {
    return uint8_t(std::clamp(std::lround((level_db - LEVEL_FLOOR_DB) * STEPS_PER_DB), 0L, 255L));
}

void merge_marks(std::vector<SpectrogramMark>& into, const std::vector<SpectrogramMark>& from) {
    for (const SpectrogramMark& mark : from) {
        if (std::find(into.begin(), into.end(), mark) == into.end()) into.push_back(mark);
    }
}

}  // namespace

Spectrogram::Spectrogram(size_t bins, size_t max_columns)
    : bins_(bins), max_columns_(std::max<size_t>(max_columns, 2)) {}

void Spectrogram::add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks) {
    const bool new_column = frames_ % frames_per_column_ == 0;
    if (new_column && marks_.size() == max_columns_) {
        halve();
    }
    // Asked afresh because halve doubles frames_per_column_: with three full columns, frame 3 then
    // joins the half-filled second column instead of opening one.
    if (frames_ % frames_per_column_ == 0) {
        levels_.resize(levels_.size() + bins_, 0);
        marks_.emplace_back();
    }
    uint8_t* column = &levels_[levels_.size() - bins_];
    for (size_t bin = 0; bin < bins_ && bin < levels_db.size(); ++bin) {
        column[bin] = std::max(column[bin], quantize(levels_db[bin]));
    }
    merge_marks(marks_.back(), marks);
    ++frames_;
}

double Spectrogram::level_db(size_t column, size_t bin) const {
    return LEVEL_FLOOR_DB + levels_[column * bins_ + bin] / STEPS_PER_DB;
}

void Spectrogram::halve() {
    const size_t merged = (marks_.size() + 1) / 2;
    for (size_t to = 0; to < merged; ++to) {
        const size_t a = 2 * to;
        const size_t b = a + 1;
        for (size_t bin = 0; bin < bins_; ++bin) {
            uint8_t level = levels_[a * bins_ + bin];
            if (b < marks_.size()) level = std::max(level, levels_[b * bins_ + bin]);
            levels_[to * bins_ + bin] = level;
        }
        // Moved out first, since for column 0 source and target are the same.
        std::vector<SpectrogramMark> marks = std::move(marks_[a]);
        if (b < marks_.size()) merge_marks(marks, marks_[b]);
        marks_[to] = std::move(marks);
    }
    levels_.resize(merged * bins_);
    marks_.resize(merged);
    frames_per_column_ *= 2;
}

}  // namespace orvelune
