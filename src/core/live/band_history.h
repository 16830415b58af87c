#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/detection/band_picture.h"

namespace orvelune {

// The live spectrum from 0 to BANDS_TOP_HZ over the last `span`
// columns, oldest first, with each frame's detections: a ring, so a new frame
// costs one column whatever the span. A column is one frame's time; the time
// listening was stopped takes columns of its own, so that time runs evenly
// along the ring.
class BandHistory {
public:
    BandHistory(size_t bins, size_t span);

    // Levels in dB of full scale for bins 0 .. bins() - 1, heard at `at_s`
    // seconds on the caller's clock.
    void add_frame(const std::vector<double>& levels_db, const std::vector<SpectrogramMark>& marks, double at_s = 0.0);
    // The time from `from_s` to `to_s` when listening was stopped, as one
    // column per `frame_s` seconds, at most a span of them. Returns how many
    // columns it added.
    size_t add_stopped(double from_s, double to_s, double frame_s);

    size_t bins() const { return bins_; }
    size_t span() const { return span_; }
    size_t columns() const { return count_; }
    // Frames added in all, including those that have scrolled out.
    size_t frames() const { return frames_; }
    // Column 0 is the oldest kept.
    double level_db(size_t column, size_t bin) const;
    const std::vector<SpectrogramMark>& marks(size_t column) const;
    bool stopped(size_t column) const { return stopped_[slot(column)]; }
    double at_s(size_t column) const { return at_s_[slot(column)]; }
    // Where column `column` sits in the ring.
    size_t slot(size_t column) const { return (first_ + column) % span_; }

private:
    size_t next_slot();

    size_t bins_;
    size_t span_;
    size_t first_ = 0;
    size_t count_ = 0;
    size_t frames_ = 0;
    std::vector<float> levels_;
    std::vector<std::vector<SpectrogramMark>> marks_;
    std::vector<bool> stopped_;
    std::vector<double> at_s_;
};

// How stopped time is named, in the picture and in the readout.
inline constexpr const char* LISTENING_STOPPED = "listening stopped";

// What the pointer over column `column` at `freq` reads, after `clock` (the
// column's time as the user reads clocks): "14:03:27 · 528.3 Hz · -23.4 dB FS ·
// 528 Hz – Solar Plexus Chakra (3rd)", with " · detected" where the frame
// marked a detection within a bin, or "14:03:27 · listening stopped".
std::string band_history_readout(const BandHistory& history, size_t column, double freq, const std::string& clock);

}  // namespace orvelune
