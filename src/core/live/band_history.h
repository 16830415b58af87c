#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/recording/spectrogram.h"

namespace orvelune {

// The live spectrum from 0 to BANDS_TOP_HZ over the last `span`
// frames, oldest first, with each frame's detections: a ring, so a new frame
// costs one column whatever the span.
class BandHistory {
public:
    BandHistory(size_t bins, size_t span);

    // Levels in dB of full scale for bins 0 .. bins() - 1.
    void add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks);

    size_t bins() const { return bins_; }
    size_t span() const { return span_; }
    size_t columns() const { return count_; }
    // Frames added in all, including those that have scrolled out.
    size_t frames() const { return frames_; }
    // Column 0 is the oldest kept.
    double level_db(size_t column, size_t bin) const;
    const std::vector<SpectrogramMark>& marks(size_t column) const;
    // Where column `column` sits in the ring.
    size_t slot(size_t column) const { return (first_ + column) % span_; }

private:
    size_t bins_;
    size_t span_;
    size_t first_ = 0;
    size_t count_ = 0;
    size_t frames_ = 0;
    std::vector<float> levels_;
    std::vector<std::vector<SpectrogramMark>> marks_;
};

}  // namespace orvelune
