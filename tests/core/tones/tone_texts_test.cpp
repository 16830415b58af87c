/*
 * Pins peak_text() to whole strings: the frequency with two decimals, then its signed distance in
 * cents from a labelled band, where one applies.
 */
#include "core/tones/tone_texts.h"

#include <gtest/gtest.h>

#include "test_text.h"

#define MIDDLE_DOT "\xC2\xB7"  // U+00B7
#define CENT_SIGN "\xC2\xA2"   // U+00A2

namespace orvelune {
namespace {

TEST(PeakText, ExactTexts) {
    struct Case {
        double freq;
        const char* text;
    };
    // Cents are 1200 * log2(f / reference): 6.5 Hz against 6 Hz gives +138.6, 650 Hz against 666
    // Hz gives -42.1. A distance shown as zero carries a plus sign.
    const Case cases[] = {
        {430.0, "Peak 430.00 Hz " MIDDLE_DOT " -8.0 " CENT_SIGN " from " HEART_LABEL},
        {440.0, "Peak 440.00 Hz " MIDDLE_DOT " +31.8 " CENT_SIGN " from " HEART_LABEL},
        {395.99, "Peak 395.99 Hz " MIDDLE_DOT " +0.0 " CENT_SIGN " from " ROOT_LABEL},
        {141.0, "Peak 141.00 Hz " MIDDLE_DOT " +61.2 " CENT_SIGN " from " THIRD_EYE_LABEL},
        {528.31, "Peak 528.31 Hz " MIDDLE_DOT " +1.0 " CENT_SIGN " from " SOLAR_LABEL},
        {527.69, "Peak 527.69 Hz " MIDDLE_DOT " -1.0 " CENT_SIGN " from " SOLAR_LABEL},
        {6.5, "Peak 6.50 Hz " MIDDLE_DOT " +138.6 " CENT_SIGN " from 6 Hz (Theta)"},
        {650.0, "Peak 650.00 Hz " MIDDLE_DOT " -42.1 " CENT_SIGN " from 666 Hz (symbolic)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freq);
        EXPECT_EQ(peak_text(c.freq), c.text);
    }
}

// An empty second argument ends the text after the unit, without dot or cents.
TEST(PeakText, NoBandLeavesTheFrequencyAlone) {
    EXPECT_EQ(peak_text(528.31, {}), "Peak 528.31 Hz");
}

}  // namespace
}  // namespace orvelune
