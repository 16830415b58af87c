#pragma once

#include <QColor>
#include <string>

namespace orvelune {

// A band's colour as our own windows draw it on black: the named colour,
// lightened (same hue and saturation) just enough to be read on black, at a
// contrast of at least 4.5 : 1. The alert panel keeps the named colours.
QColor band_colour_on_black(const std::string& name);

// The contrast of a colour against black, from 1 to 21.
double contrast_on_black(const QColor& colour);

}  // namespace orvelune
