#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace orvelune {

struct ThemedStyle {
    QFont font;
    QFont button_font;
    int button_corner_radius;
    int button_width;
    int button_height;
    QString button_color;
    QString button_hover_color;
};

// Gives every themed widget below `parent` (windows it owns included) one
// style: buttons the full button style, labels, entries and text boxes the
// font. Classic and themed classic widgets keep their look.
void restyle_widgets(QWidget* parent, const ThemedStyle& style);

}  // namespace orvelune
