#include "app/widgets/band_colours.h"

#include <gtest/gtest.h>

#include <QString>

#include "core/detection/config.h"

namespace orvelune {
namespace {

// Every band's colour reads on black in our windows; colours that already
// do are left as they are, and the dark ones keep their hue.
TEST(BandColours, EveryBandReadsOnBlackAndTheDarkOnesKeepTheirHue) {
    for (const FrequencyBand& band : CHAKRA_FREQUENCY_BANDS) {
        SCOPED_TRACE(band.label + " " + band.color);
        const QColor named(QString::fromStdString(band.color));
        const QColor shown = band_colour_on_black(band.color);
        EXPECT_GE(contrast_on_black(shown), 4.5);
        if (contrast_on_black(named) >= 4.5) {
            EXPECT_EQ(shown, named);
        } else {
            EXPECT_NEAR(shown.hslHueF(), named.hslHueF(), 0.01);
            EXPECT_GT(shown.lightnessF(), named.lightnessF());
        }
    }
    const struct {
        const char* name;
        bool lightened;
    } cases[] = {{"purple", true}, {"darkred", true}, {"darkgreen", true}, {"yellow", false}, {"red", false}};
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(band_colour_on_black(example.name) != QColor(example.name), example.lightened);
        EXPECT_GE(contrast_on_black(band_colour_on_black(example.name)), 4.5);
    }
    EXPECT_NEAR(contrast_on_black(Qt::white), 21, 1e-9);
    EXPECT_NEAR(contrast_on_black(Qt::black), 1, 1e-9);
}

}  // namespace
}  // namespace orvelune
