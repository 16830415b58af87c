/*
 * Pins the band table and the signal constants to literal values, so that an edit to either has to
 * be repeated here on purpose. The table is compared row by row, and a second pass checks rules
 * about its labels.
 */
#include "core/detection/config.h"

#include <gtest/gtest.h>

#include <set>

#include "test_text.h"

namespace orvelune {
namespace {

TEST(BandTable, HoldsTheTwentyRowsInOrderWithExactBytes) {
    // Order is part of the check because rows overlap: 747 to 761 Hz lies in both the 741 and 777
    // rows, and 969 to 983 in both the 963 and 999 rows. Some labels have an en dash and others a
    // plain hyphen, so they must be copied exactly.
    const std::vector<FrequencyBand> expected = {
        {4, 8, "Theta", "lightgreen"},
        {8, 12, "Alpha", "lightpink"},
        {134.1, 138.1, "136.1 Hz - OM (C#3) 3rd Eye (6th)", "violet"},
        {171, 173, "172 Hz " EN_DASH " Inner Balance / Spleen Meridian", "yellow"},
        {210, 220, "215 Hz " EN_DASH " Emotional Clearing / Regeneration", "skyblue"},
        {284, 286, "285 Hz " EN_DASH " Tissue Healing / Restoration", "turquoise"},
        {395.5, 396.5, "396 Hz " EN_DASH " Root Chakra (1st)", "red"},
        {416.5, 417.5, "417 Hz " EN_DASH " Sacral Chakra (2nd)", "orange"},
        {431.5, 432.5, "432 Hz " EN_DASH " Heart Chakra (4th)", "green"},
        {517, 529, "528 Hz " EN_DASH " Solar Plexus Chakra (3rd)", "yellow"},
        {721, 761, "741 Hz " EN_DASH " Throat Chakra (5th)", "cyan"},
        {747, 807, "777 Hz - Positive Energy Flow", "gold"},
        {858, 918, "888 Hz - Abundance and Prosperity", "purple"},
        {943, 983, "963 Hz " EN_DASH " Crown Chakra (7th)", "violet"},
        {969, 1029, "999 Hz - Manifestation and Transformation", "white"},
        {1081, 1141, "1111 Hz - Spiritual Awakening", "orange"},
        {0.1, 3.9, "Sub-Delta (disorienting)", "red"},
        {18, 20, "Fear/Infrasound", "darkred"},
        {70, 90, "Agitation Band", "tomato"},
        {666, 666, "666 Hz (symbolic)", "red"},
    };
    // A wrong row count ends the test here, before the loop could read past the end of the table.
    ASSERT_EQ(CHAKRA_FREQUENCY_BANDS.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[i].start, expected[i].start);
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[i].end, expected[i].end);
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[i].label, expected[i].label);
        EXPECT_EQ(CHAKRA_FREQUENCY_BANDS[i].color, expected[i].color);
    }
}

TEST(BandTable, LabelsAreUniqueAndChakraRowsHaveOneEnDashAndNoHyphen) {
    std::set<std::string> labels;
    int chakra_rows = 0;
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        // insert reports false in second when the label is already in the set.
        EXPECT_TRUE(labels.insert(band.label).second) << band.label;
        // The 136.1 Hz row does not contain this word, so its hyphen is allowed.
        if (band.label.find("Chakra") == std::string::npos) continue;
        ++chakra_rows;
        const size_t dash = band.label.find(EN_DASH);
        // Must stop the test on failure: npos + 1 wraps to 0 and the next search would start from
        // the beginning.
        ASSERT_NE(dash, std::string::npos) << band.label;
        // Starting one byte after the first dash begins cannot find that same dash again.
        EXPECT_EQ(band.label.find(EN_DASH, dash + 1), std::string::npos) << band.label;
        EXPECT_EQ(band.label.find('-'), std::string::npos) << band.label;
    }
    EXPECT_EQ(chakra_rows, 6);
}

TEST(Settings, SignalPathConstants) {
    EXPECT_EQ(SAMPLE_RATE, 44100);
    EXPECT_EQ(FRAME_SIZE, 16384);
    EXPECT_EQ(FILTER_STRENGTH_DEFAULT, 5);
}

}  // namespace
}  // namespace orvelune
