/*
 * Appends a line to the alert panel in a style keyed by the colour's name, setting that style's
 * foreground before each use.
 */
#include "app/live/alert_panel.h"

#include <QColor>

#include "app/widgets/text_box.h"

namespace orvelune {

void log_alert_to_gui(TextBox* alert_widget, const std::string& message, const std::string& color) {
    if (!alert_widget) return;
    const QString color_name = QString::fromStdString(color);
    QTextCharFormat& style = alert_widget->text_style(color_name);
    style.setForeground(QColor(color_name));
    alert_widget->append_text(QString::fromStdString(message) + "\n", style);
}

}  // namespace orvelune
