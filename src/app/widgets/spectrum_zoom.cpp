/*
 * Keeps the user's zoom on one axis while new frames keep arriving. Range changes on the axis are
 * remembered in held_ unless apply() made them itself, and apply() puts back the held range or,
 * without one, the default.
 */
#include "app/widgets/spectrum_zoom.h"

namespace orvelune {

SpectrumZoom::SpectrumZoom(QCPAxisRect* axes, QCPRange default_range)
    : QObject(axes), axis_(axes->axis(QCPAxis::atBottom)), default_range_(default_range) {
    QCustomPlot* plot = axes->parentPlot();
    plot->setInteraction(QCP::iRangeZoom, true);
    plot->setInteraction(QCP::iRangeDrag, true);
    // Only this axes, and only along frequency.
    for (QCPAxisRect* other : plot->axisRects()) {
        // The interactions above are switched on for the whole plot, so the other axis rects must
        // be given no direction.
        other->setRangeZoom(other == axes ? Qt::Horizontal : Qt::Orientations());
        other->setRangeDrag(other == axes ? Qt::Horizontal : Qt::Orientations());
    }
    axes->setRangeZoomAxes(axis_, nullptr);
    axes->setRangeDragAxes(axis_, nullptr);
    connect(axis_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this](const QCPRange& range) {
        if (!applying_) held_ = range;
    });
    connect(plot, &QCustomPlot::mouseDoubleClick, this, [this, axes](QMouseEvent* event) {
        if (!axes->rect().contains(event->pos())) return;
        held_.reset();
        apply();
        axes->parentPlot()->replot();
    });
}

void SpectrumZoom::apply() {
    // setRange() emits rangeChanged before it returns; without the flag the default range would be
    // stored as the user's choice.
    applying_ = true;
    axis_->setRange(held_ ? *held_ : default_range_);
    applying_ = false;
}

}  // namespace orvelune
