#pragma once

#include <QLabel>

namespace orvelune {

// A one-line label that never asks for more room than it is given: a text
// too long for its width is drawn with "…" in the middle and shown whole
// as its tooltip. text() stays whole.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace orvelune
