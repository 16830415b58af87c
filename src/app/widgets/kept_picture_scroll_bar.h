#pragma once

#include <QPixmap>
#include <QRect>
#include <QScrollBar>

namespace orvelune {

// A scroll bar that keeps its last picture while the pointer is away. A log
// that follows its end moves the handle by less than a pixel a line, so a
// frame that adds lines would have the style draw the same bar again, and
// drawing a styled scroll bar costs more than the lines themselves.
class KeptPictureScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal pixel_ratio = 0;
        QRect handle;
        int state = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qint64 palette = 0;
        const QStyle* style = nullptr;
        bool operator==(const Look& other) const;
    };
    Look kept_look_;
    QPixmap kept_picture_;
};

}  // namespace orvelune
