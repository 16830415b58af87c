/*
 * Finds a readable version of a named colour by raising its lightness until its contrast against
 * black suffices.
 */
#include "app/widgets/band_colours.h"

#include <QString>
#include <cmath>

namespace orvelune {

namespace {

constexpr double LEGIBLE_CONTRAST = 4.5;
constexpr double LIGHTNESS_STEP = 0.01;

// Undoes the sRGB curve, because luminance is a weighted sum of linear light.
double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double contrast_on_black(const QColor& colour) {
    const double luminance =
        0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    // Black gives 0.05 / 0.05 = 1, white 1.05 / 0.05 = 21.
    return (luminance + 0.05) / 0.05;
}

QColor band_colour_on_black(const std::string& name) {
    QColor colour(QString::fromStdString(name));
    if (!colour.isValid()) return Qt::white;
    float hue = 0, saturation = 0, lightness = 0, alpha = 1;
    colour.getHslF(&hue, &saturation, &lightness, &alpha);
    // Colours already legible stay unchanged; lightness 1 is white, so the loop ends.
    while (contrast_on_black(colour) < LEGIBLE_CONTRAST && lightness < 1) {
        lightness = std::min(1.0f, lightness + float(LIGHTNESS_STEP));
        colour.setHslF(hue, saturation, lightness, alpha);
    }
    return colour;
}

}  // namespace orvelune
