/*
 * Walks the widget tree below a parent depth first and gives each themed widget it meets its share
 * of one style. The parent itself is left as it is, and widgets of other kinds are passed through,
 * so themed ones nested inside them are still reached.
 */
#include "app/widgets/restyle.h"

#include "app/widgets/widget_families.h"

namespace orvelune {

namespace {
constexpr int THEMED_ENTRY_WIDTH = 220;
}

void restyle_widgets(QWidget* parent, const ThemedStyle& style) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        // The themed classes lack Q_OBJECT, so qobject_cast cannot tell them apart.
        if (auto* button = dynamic_cast<ThemedButton*>(widget)) {
            button->configure({style.button_font, style.button_corner_radius, style.button_color,
                               style.button_hover_color, style.button_width, style.button_height});
        } else if (dynamic_cast<ThemedLabel*>(widget)) {
            widget->setFont(style.font);
        } else if (dynamic_cast<ThemedEntry*>(widget)) {
            widget->setFont(style.font);
            widget->setFixedWidth(THEMED_ENTRY_WIDTH);
        } else if (dynamic_cast<ThemedTextBox*>(widget)) {
            widget->setFont(style.font);
        }
        if (!widget->children().isEmpty()) restyle_widgets(widget, style);
    }
}

}  // namespace orvelune
