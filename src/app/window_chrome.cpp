/*
 * Builds the common shell of a window and keeps its contents usable on small screens. The given
 * frame goes into a scrolling page between menu bar and status bar. One chosen widget on that page
 * can take up spare height before scrolling starts, and a window can be shrunk and moved to fit
 * its screen.
 */
#include "window_chrome.h"

#include <algorithm>

#include <QEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

namespace orvelune {

WindowChrome build_window_chrome(QWidget* root, QWidget* frame, int margin) {
    auto* root_layout = qobject_cast<QVBoxLayout*>(root->layout());
    if (!root_layout) root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    auto* menu_bar = new QMenuBar(root);
    root_layout->setMenuBar(menu_bar);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* page_layout = new QVBoxLayout(page);
    page_layout->setContentsMargins(margin, margin, margin, margin);
    page_layout->addWidget(frame);

    auto* scroller = new QScrollArea(root);
    scroller->setFrameShape(QFrame::NoFrame);
    // The page grows with the viewport and scrolls only once the viewport is smaller than the
    // page's minimum.
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    scroller->viewport()->setAutoFillBackground(false);
    root_layout->addWidget(scroller, 1);

    auto* status_bar = new QStatusBar(root);
    status_bar->setSizeGripEnabled(false);
    root_layout->addWidget(status_bar);
    return {menu_bar, scroller, status_bar};
}

namespace {

class HeightPriority : public QObject {
public:
    HeightPriority(QScrollArea* scroller, QWidget* widget, int floor)
        : QObject(scroller), scroller_(scroller), widget_(widget), floor_(floor) {
        scroller->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == scroller_->viewport() && event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void fit() {
        QWidget* page = scroller_->widget();
        if (!page || !widget_) return;
        // What the rest of the page needs. With a viewport of 700, a page minimum of 650 and a
        // widget minimum of 200, the others need 450 and the widget gets 250. The next pass finds
        // 700 - 250 = 450 again, so the result is stable.
        const int others = page->minimumSizeHint().height() - widget_->minimumHeight();
        // The inner max keeps the upper bound from falling below the floor, which std::clamp does
        // not allow.
        const int height = std::clamp(scroller_->viewport()->height() - others, floor_,
                                      std::max(floor_, widget_->sizeHint().height()));
        if (height != widget_->minimumHeight()) widget_->setMinimumHeight(height);
    }

    QScrollArea* scroller_;
    // The widget may be deleted before the scroller, which owns this filter.
    QPointer<QWidget> widget_;
    int floor_;
};

}  // namespace

void give_height_first_to(QScrollArea* scroller, QWidget* widget, int floor) {
    // Must be set on a widget inside the scroller's page, since fit() subtracts this minimum from
    // the page's.
    widget->setMinimumHeight(floor);
    new HeightPriority(scroller, widget, floor);
}

void fit_to_available_area(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->size();
    const QSize size = window->size().boundedTo(available.size() - decoration);
    if (size != window->size()) window->resize(size);
    // Read again, as the resize changed it, or a minimum size held it back.
    frame = window->frameGeometry();
    QPoint corner = frame.topLeft();
    // right() is the last pixel inside, hence the + 1. A frame wider than the screen area keeps
    // its left edge in view.
    corner.setX(std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
    corner.setY(std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (corner != frame.topLeft()) window->move(corner);
}

}  // namespace orvelune
