#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/detection/band_picture.h"

namespace orvelune {

// The spectrum from 0 to BANDS_TOP_HZ over a whole recording, one
// column per frame, with the frames' detections. Past `max_columns` columns
// neighbouring columns are merged (the louder level, both columns' marks),
// so a recording of any length fits in the same memory.
class Spectrogram {
public:
    Spectrogram(size_t bins, size_t max_columns = 4096);

    // Levels in dB of full scale for the bins 0 .. bins() - 1 of one frame.
    void add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks);

    size_t bins() const { return bins_; }
    size_t columns() const { return marks_.size(); }
    size_t frames() const { return frames_; }
    size_t frames_per_column() const { return frames_per_column_; }
    double level_db(size_t column, size_t bin) const;
    const std::vector<SpectrogramMark>& marks(size_t column) const { return marks_[column]; }

private:
    void halve();

    size_t bins_;
    size_t max_columns_;
    size_t frames_ = 0;
    size_t frames_per_column_ = 1;
    std::vector<uint8_t> levels_;  // column by column, half decibels above -127.5 dB
    std::vector<std::vector<SpectrogramMark>> marks_;
};

}  // namespace orvelune
