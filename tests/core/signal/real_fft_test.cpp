#include "core/signal/real_fft.h"

#include <gtest/gtest.h>

#include "core/detection/config.h"

namespace orvelune {
namespace {

// FFTW refuses wisdom made by another FFTW build or for another processor
// and plans by estimate instead: a plan whose transforms differ from the
// frames' usual ones in the last bits, which would change what every
// recording's report says without a word.
TEST(RealFft, TheFrameTransformIsPlannedFromTheProgramsWisdom) {
    EXPECT_TRUE(RealFft(FRAME_SIZE).planned_from_wisdom());
    EXPECT_FALSE(RealFft(1000).planned_from_wisdom()) << "a length the wisdom has no plan for";
}

}  // namespace
}  // namespace orvelune
