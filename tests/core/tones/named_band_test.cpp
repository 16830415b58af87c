/*
 * Checks how frequencies and labels are matched to rows of the band table. A frequency goes to the
 * row with the nearest centre, where the centre is the number the label names or else the middle
 * of the row, and its distance is given in cents. Labels are looked up as exact text, and the
 * chakra name and effect key are read from the label's words.
 */
#include "core/tones/named_band.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <optional>
#include <string>

#include "core/detection/config.h"
#include "test_text.h"

namespace orvelune {
namespace {

TEST(NearestBandCentre, CentsAreAboveOrBelowTheCentre) {
    const std::optional<NamedBandOffset> above = nearest_named_band(440.0);
    ASSERT_TRUE(above.has_value());
    EXPECT_EQ(above->band->label, HEART_LABEL);
    EXPECT_EQ(above->named_hz, 432.0);
    // Cents are 1200 * log2(frequency / centre): 440 / 432 gives about 31.77, and 430 / 432 below
    // gives a negative value.
    EXPECT_NEAR(above->cents, 31.7667, 1e-4);

    const std::optional<NamedBandOffset> below = nearest_named_band(430.0);
    ASSERT_TRUE(below.has_value());
    EXPECT_EQ(below->band->label, HEART_LABEL);
    EXPECT_NEAR(below->cents, -8.0336, 1e-4);

    // No upper limit applies to the frequency: twice 1111 Hz still finds a row, and the ratio 2 is
    // 1200 cents.
    const std::optional<NamedBandOffset> octave = nearest_named_band(2 * 1111.0);
    ASSERT_TRUE(octave.has_value());
    EXPECT_NEAR(octave->cents, 1200.0, 1e-9);
}

TEST(NearestBandCentre, CentreIsTheFrequencyTheLabelNamesOrTheMiddleOfTheRow) {
    const std::optional<NamedBandOffset> solar = nearest_named_band(528.31);  // its row is 517 to 529
    ASSERT_TRUE(solar.has_value());
    EXPECT_EQ(solar->band->label, SOLAR_LABEL);
    EXPECT_EQ(solar->named_hz, 528.0);
    // Measured from the named 528 Hz. From the middle of the row, 523 Hz, it would be about 17.5
    // cents.
    EXPECT_NEAR(solar->cents, 1.0162, 1e-4);
    EXPECT_EQ(band_named_hz({134.1, 138.1, "136.1 Hz - OM (C#3) 3rd Eye (6th)", "violet"}), 136.1);
    // No frequency in the label, so the centre is the middle: (4 + 8) / 2.
    EXPECT_EQ(band_named_hz({4, 8, "Theta", "lightgreen"}), 6.0);
    EXPECT_EQ(band_named_hz({18, 20, "Fear/Infrasound", "darkred"}), 19.0);
    EXPECT_EQ(band_named_hz({10, 20, "15Hz without a space", "red"}), 15.0);
}

TEST(NearestBandCentre, OverlappingRowsGoToTheNearerCentreAndTiesToTheEarlierRow) {
    const std::optional<NamedBandOffset> overlap = nearest_named_band(760.0);
    ASSERT_TRUE(overlap.has_value());
    EXPECT_EQ(overlap->band->label, "777 Hz - Positive Energy Flow");

    // 480 Hz is 48 Hz from both centres, so nearness is measured in hertz. In cents 528 would be
    // nearer, about 165 against 182, and this would be no tie.
    const std::optional<NamedBandOffset> tie = nearest_named_band((432.0 + 528.0) / 2);
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(tie->band->label, HEART_LABEL);
}

TEST(NearestBandCentre, NoCentreForNonPositiveFrequenciesOrAnEmptyTable) {
    EXPECT_FALSE(nearest_named_band(0.0).has_value());
    EXPECT_FALSE(nearest_named_band(-528.0).has_value());
    // NaN makes every ordering comparison false, so a test for frequencies at or below zero does
    // not catch it.
    EXPECT_FALSE(nearest_named_band(std::numeric_limits<double>::quiet_NaN()).has_value());
    // The second argument takes the place of the band table.
    EXPECT_FALSE(nearest_named_band(528.0, {}).has_value());
}

TEST(LabelBeginsWithNamedHz, OnlyWhenTheLabelOpensWithTheFrequencyAsTheProgramWritesIt) {
    struct Case {
        FrequencyBand band;
        bool begins;
    };
    // The number has to stand as its shortest text, followed by a space and the unit. "528.0 Hz"
    // names the same frequency but is other text, and so does not count.
    const Case cases[] = {
        {{517, 529, SOLAR_LABEL, "yellow"}, true},
        {{134.1, 138.1, THIRD_EYE_LABEL, "violet"}, true},
        {{666, 666, "666 Hz (symbolic)", "red"}, true},
        {{4, 8, "Theta", "lightgreen"}, false},
        {{520, 536, "528.0 Hz " EN_DASH " written with a zero", "yellow"}, false},
        {{520, 536, "528Hz", "yellow"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(label_begins_with_named_hz(c.band), c.begins) << c.band.label;
}

TEST(BandRowOfLabel, EachLabelOfTheTableIsItsRowAndNoOtherTextIsAny) {
    for (size_t row = 0; row < CHAKRA_FREQUENCY_BANDS.size(); ++row) {
        // Two rows with the same label would fail here, since one text can lead back to one row
        // only.
        EXPECT_EQ(band_row_of_label(CHAKRA_FREQUENCY_BANDS[row].label), row) << CHAKRA_FREQUENCY_BANDS[row].label;
    }
    EXPECT_EQ(band_row_of_label("528 Hz - Solar Plexus Chakra (3rd)"), std::nullopt);  // a hyphen for the en dash
    EXPECT_EQ(band_row_of_label("theta"), std::nullopt);
    EXPECT_EQ(band_row_of_label(""), std::nullopt);
}

TEST(BandChakra, TheSixChakraRowsNameTheirChakraAndTheThirdEyeRowOnlyItsEffect) {
    struct Row {
        // A missing name and an empty effect key are separate answers: the third eye row has a key
        // but no name. For the solar row the two differ, "solar" against "solar_plexus".
        std::optional<std::string> name;
        std::string effect_key;
    };
    const std::map<std::string, Row> expected = {
        {THIRD_EYE_LABEL, {std::nullopt, "third_eye"}},
        {ROOT_LABEL, {"root", "root"}},
        {SACRAL_LABEL, {"sacral", "sacral"}},
        {HEART_LABEL, {"heart", "heart"}},
        {SOLAR_LABEL, {"solar", "solar_plexus"}},
        {THROAT_LABEL, {"throat", "throat"}},
        {CROWN_LABEL, {"crown", "crown"}},
    };
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        const auto row = expected.find(band.label);
        const BandChakra chakra = band_chakra(band.label);
        // Rows outside the map must give neither a name nor a key.
        EXPECT_EQ(chakra.name, row != expected.end() ? row->second.name : std::nullopt) << band.label;
        EXPECT_EQ(chakra.effect_key, row != expected.end() ? row->second.effect_key : "") << band.label;
    }
}

TEST(BandChakra, LabelsOutsideTheTableFollowTheSameRule) {
    struct Case {
        const char* label;
        std::optional<std::string> name;
        const char* effect_key;
    };
    // The name is the first word after the last en dash, in lower case, and needs "Chakra" with
    // its capital somewhere in the label. The last case shows that the name and the key are found
    // separately: "brow" comes from after the dash, "third_eye" from the words before it.
    const Case cases[] = {
        {"Root Chakra", "root", "root"},                                        // no en dash: the whole label
        {"Chakra " EN_DASH "  ", std::nullopt, ""},                             // no word after the dash
        {"x " EN_DASH " y " EN_DASH " Solar Chakra", "solar", "solar_plexus"},  // the last dash
        {"200 Hz " EN_DASH " root chakra", std::nullopt, ""},                   // "Chakra" is matched case by case
        {"3rd Eye Chakra " EN_DASH " Brow", "brow", "third_eye"},
    };
    for (const Case& c : cases) {
        const BandChakra chakra = band_chakra(c.label);
        EXPECT_EQ(chakra.name, c.name) << c.label;
        EXPECT_EQ(chakra.effect_key, c.effect_key) << c.label;
    }
}

}  // namespace
}  // namespace orvelune
