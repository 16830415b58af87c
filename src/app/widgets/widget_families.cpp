/*
 * Tags widgets with their family and builds the themed ones. The tag is a dynamic property that
 * the application stylesheet matches on; each themed constructor sets it, and ThemedButton adds a
 * stylesheet of its own for the colours and corners that differ per button.
 */
#include "app/widgets/widget_families.h"

namespace orvelune {

namespace {
constexpr const char* FAMILY_PROPERTY = "family";
}  // namespace

void set_widget_family(QWidget* widget, WidgetFamily family) {
    const char* name = family == WidgetFamily::Themed          ? "themed"
                       : family == WidgetFamily::ThemedClassic ? "themed_classic"
                                                               : "classic";
    // Qt evaluates property selectors when it polishes a widget, so a family changed after that
    // shows only once the style is applied again.
    widget->setProperty(FAMILY_PROPERTY, QString(name));
}

WidgetFamily widget_family(const QWidget* widget) {
    const QString name = widget->property(FAMILY_PROPERTY).toString();
    if (name == "themed") return WidgetFamily::Themed;
    if (name == "themed_classic") return WidgetFamily::ThemedClassic;
    // A widget that was never tagged counts as classic too.
    return WidgetFamily::Classic;
}

ThemedWindow::ThemedWindow(QWidget* parent) : QWidget(parent) {
    set_widget_family(this, WidgetFamily::Themed);
}

ThemedFrame::ThemedFrame(QWidget* parent) : QFrame(parent) {
    set_widget_family(this, WidgetFamily::Themed);
}

ThemedLabel::ThemedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    set_widget_family(this, WidgetFamily::Themed);
}

ThemedEntry::ThemedEntry(QWidget* parent) : QLineEdit(parent) {
    set_widget_family(this, WidgetFamily::Themed);
}

ThemedTextBox::ThemedTextBox(QWidget* parent) : QPlainTextEdit(parent) {
    set_widget_family(this, WidgetFamily::Themed);
}

ThemedButton::ThemedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    set_widget_family(this, WidgetFamily::Themed);
    // With a fixed policy the layout gives the button exactly its sizeHint().
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    apply_look();
}

void ThemedButton::configure(const Settings& settings) {
    if (settings.font) setFont(*settings.font);
    if (settings.corner_radius) corner_radius_ = *settings.corner_radius;
    if (settings.fg_color) fg_color_ = *settings.fg_color;
    if (settings.hover_color) hover_color_ = *settings.hover_color;
    if (settings.width) least_size_.setWidth(*settings.width);
    if (settings.height) least_size_.setHeight(*settings.height);
    // A new font or least size changes sizeHint(); this makes the layout ask for it again.
    updateGeometry();
    apply_look();
}

QSize ThemedButton::sizeHint() const {
    // A text needing 180 × 24 against a least size of 140 × 28 gives 180 × 28.
    return QPushButton::sizeHint().expandedTo(least_size_);
}

QSize ThemedButton::minimumSizeHint() const {
    return sizeHint();
}

void ThemedButton::apply_look() {
    // A widget's own sheet wins over the application's, so the 12-pixel padding replaces the
    // themed 6. The arguments fill %1, %2 and %3 in order.
    setStyleSheet(QString("QPushButton { background-color: %1; border-radius: %2px; padding: 0 12px; }"
                          "QPushButton:hover, QPushButton:pressed { background-color: %3; }")
                      .arg(fg_color_)
                      .arg(corner_radius_)
                      .arg(hover_color_));
}

}  // namespace orvelune
