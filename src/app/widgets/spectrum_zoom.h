#pragma once

#include <qcustomplot.h>

#include <QObject>
#include <optional>

namespace orvelune {

// Zoom and pan on the frequency axis of one axes: the wheel zooms around the
// pointer, dragging pans, a double-click returns to the default range. A
// range the user chose holds across frames until that double-click.
class SpectrumZoom : public QObject {
public:
    SpectrumZoom(QCPAxisRect* axes, QCPRange default_range);

    // The frequency range a new frame shows, set on the axis.
    void apply();

private:
    QCPAxis* axis_;
    QCPRange default_range_;
    std::optional<QCPRange> held_;
    bool applying_ = false;
};

}  // namespace orvelune
