/*
 * Paints the scroll bar from a stored pixmap for as long as its appearance stays the same. Each
 * paint away from the pointer gathers size, handle rectangle, state, palette and style into a key,
 * has the style redraw the pixmap when that key differs from the stored one, and then copies the
 * pixmap to the widget.
 */
#include "app/widgets/kept_picture_scroll_bar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

namespace orvelune {

bool KeptPictureScrollBar::Look::operator==(const Look& other) const {
    return size == other.size && pixel_ratio == other.pixel_ratio && handle == other.handle && state == other.state &&
           direction == other.direction && palette == other.palette && style == other.style;
}

void KeptPictureScrollBar::paintEvent(QPaintEvent* event) {
    // Under the pointer the bar shows which part it is over or holds, which
    // only the scroll bar itself knows.
    if (underMouse() || isSliderDown()) {
        kept_picture_ = QPixmap();
        QScrollBar::paintEvent(event);
        return;
    }
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_All;
    option.activeSubControls = QStyle::SC_None;
    const Look look{size(),
                    devicePixelRatioF(),
                    style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                    int(option.state),
                    option.direction,
                    palette().cacheKey(),
                    style()};
    if (kept_picture_.isNull() || !(look == kept_look_)) {
        // The pixmap is allocated in device pixels: a 16 × 400 bar at ratio 1.5 needs 24 × 600.
        // Setting the ratio on it lets the style still draw in widget coordinates.
        kept_picture_ = QPixmap(size() * look.pixel_ratio);
        kept_picture_.setDevicePixelRatio(look.pixel_ratio);
        kept_picture_.fill(Qt::transparent);
        QPainter painter(&kept_picture_);
        style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
        kept_look_ = look;
    }
    QPainter(this).drawPixmap(0, 0, kept_picture_);
}

}  // namespace orvelune
