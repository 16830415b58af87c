#include "core/tones/named_band.h"

#include <gtest/gtest.h>

#include <limits>

#include "test_text.h"

namespace orvelune {
namespace {

TEST(NearestBandCentre, CentsAreAboveOrBelowTheCentre) {
    const std::optional<NamedBandOffset> above = nearest_named_band(440.0);
    ASSERT_TRUE(above.has_value());
    EXPECT_EQ(above->band->label, HEART_LABEL);
    EXPECT_EQ(above->named_hz, 432.0);
    EXPECT_NEAR(above->cents, 31.7667, 1e-4);

    const std::optional<NamedBandOffset> below = nearest_named_band(430.0);
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->band->label, HEART_LABEL);
    EXPECT_NEAR(below->cents, -8.0336, 1e-4);

    const std::optional<NamedBandOffset> octave = nearest_named_band(2 * 1111.0);
    ASSERT_TRUE(octave.has_value());
    EXPECT_NEAR(octave->cents, 1200.0, 1e-9);
}

TEST(NearestBandCentre, CentreIsTheFrequencyTheLabelNamesOrTheMiddleOfTheRow) {
    const std::optional<NamedBandOffset> solar = nearest_named_band(528.31);  // its row is 517 to 529
    ASSERT_TRUE(solar.has_value());
    EXPECT_EQ(solar->band->label, SOLAR_LABEL);
    EXPECT_EQ(solar->named_hz, 528.0);
    EXPECT_NEAR(solar->cents, 1.0162, 1e-4);
    EXPECT_EQ(band_named_hz({134.1, 138.1, "136.1 Hz - OM (C#3) 3rd Eye (6th)", "violet"}), 136.1);
    EXPECT_EQ(band_named_hz({4, 8, "Theta", "lightgreen"}), 6.0);
    EXPECT_EQ(band_named_hz({18, 20, "Fear/Infrasound", "darkred"}), 19.0);
    EXPECT_EQ(band_named_hz({10, 20, "15Hz without a space", "red"}), 15.0);
}

TEST(NearestBandCentre, OverlappingRowsGoToTheNearerCentreAndTiesToTheEarlierRow) {
    const std::optional<NamedBandOffset> overlap = nearest_named_band(760.0);
    ASSERT_TRUE(overlap.has_value());
    EXPECT_EQ(overlap->band->label, "777 Hz - Positive Energy Flow");

    const std::optional<NamedBandOffset> tie = nearest_named_band((432.0 + 528.0) / 2);
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(tie->band->label, HEART_LABEL);
}

TEST(NearestBandCentre, NoCentreForNonPositiveFrequenciesOrAnEmptyTable) {
    EXPECT_FALSE(nearest_named_band(0.0).has_value());
    EXPECT_FALSE(nearest_named_band(-528.0).has_value());
    EXPECT_FALSE(nearest_named_band(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(nearest_named_band(528.0, {}).has_value());
}

}  // namespace
}  // namespace orvelune
