#include "app/windows/window_chrome.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/widgets/event_guard.h"

namespace orvelune {

namespace {

// How long a window manager takes to frame a new window, and then some.
constexpr int FRAME_SETTLE_MS = 300;

// The scroll area of the main window. It hears of changes to its viewport's
// size and to its page's layout through its own virtual handlers, which,
// unlike a separate event filter, are never called once the area has begun
// to be destroyed.
class ScrollPage : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    void give_height_first_to(QWidget* widget, int floor) {
        first_ = widget;
        floor_ = floor;
        widget->setMinimumHeight(floor);
    }

    void give_width_left_to(QWidget* widget, std::function<void(int)> fit) {
        width_taker_ = widget;
        fit_width_ = std::move(fit);
        fit_soon();
    }

protected:
    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::Resize) fit_soon();
        return QScrollArea::viewportEvent(event);
    }
    // The page's least height changes when its fonts or texts do.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool handled = QScrollArea::eventFilter(watched, event);
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit_soon();
        return handled;
    }

private:
    // Once the events at hand, layout requests among them, have been handled,
    // so the page's least height is final.
    void fit_soon() {
        if (fit_pending_) return;
        fit_pending_ = true;
        QTimer::singleShot(0, this, [this] {
            fit_pending_ = false;
            fit();
        });
    }

    void fit() {
        if (!widget()) return;
        if (width_taker_) fit_width();
        if (!first_) return;
        const int others = widget()->minimumSizeHint().height() - first_->minimumHeight();
        const int height =
            std::clamp(viewport()->height() - others, floor_, std::max(floor_, first_->sizeHint().height()));
        if (height != first_->minimumHeight()) first_->setMinimumHeight(height);
    }

    // Counted as if the vertical scroll bar were always there: a width that
    // depended on it could take the bar away again and go round and round.
    void fit_width() {
        const int bar =
            verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : verticalScrollBar()->sizeHint().width();
        const int others = widget()->minimumSizeHint().width() - width_taker_->minimumSizeHint().width();
        fit_width_(maximumViewportSize().width() - bar - others);
    }

    QPointer<QWidget> first_;
    int floor_ = 0;
    QPointer<QWidget> width_taker_;
    std::function<void(int)> fit_width_;
    bool fit_pending_ = false;
};

}  // namespace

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

    auto* scroller = new ScrollPage(root);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setWidget(page);
    scroller->viewport()->setAutoFillBackground(false);
    // The page's own widgets take the focus; the scroll area, all covered by
    // them, would be a Tab stop nobody sees. It scrolls to the widget that
    // has the focus.
    scroller->setFocusPolicy(Qt::NoFocus);
    root_layout->addWidget(scroller, 1);

    auto* status_bar = new QStatusBar(root);
    status_bar->setSizeGripEnabled(false);
    root_layout->addWidget(status_bar);
    return {menu_bar, scroller, status_bar};
}

void give_height_first_to(QScrollArea* scroller, QWidget* widget, int floor) {
    if (auto* page = dynamic_cast<ScrollPage*>(scroller)) page->give_height_first_to(widget, floor);
}

void give_width_left_to(QScrollArea* scroller, QWidget* widget, std::function<void(int)> fit) {
    if (auto* page = dynamic_cast<ScrollPage*>(scroller)) page->give_width_left_to(widget, std::move(fit));
}

void fit_to_available_area(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->size();
    const QSize size = window->size().boundedTo(available.size() - decoration);
    if (size != window->size()) window->resize(size);
    frame = window->frameGeometry();
    QPoint corner = frame.topLeft();
    corner.setX(
        std::clamp(corner.x(), available.left(), std::max(available.left(), available.right() + 1 - frame.width())));
    corner.setY(
        std::clamp(corner.y(), available.top(), std::max(available.top(), available.bottom() + 1 - frame.height())));
    if (corner != frame.topLeft()) window->move(corner);
}

void show_inside_screen(QWidget* window) {
    fit_to_available_area(window);
    window->show();
    // Again once the window manager has framed it: the frame's size comes
    // after show(), a moment later under X11.
    fit_to_available_area(window);
    QTimer::singleShot(FRAME_SETTLE_MS, window, guarded([window] { fit_to_available_area(window); }));
}

void close_with_keyboard(QWidget* window) {
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

void show_pointer_readout(QWidget* widget, const QMouseEvent* event, const std::string& text) {
    if (text.empty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint(), QString::fromStdString(text), widget);
    }
}

void answer_with_keys(QWidget* window, QPushButton* default_button) {
    default_button->setDefault(true);
    const auto press = [window, default_button] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (focused && focused->window() == window && focused->isEnabled()) {
            focused->click();
        } else if (default_button->isEnabled()) {
            default_button->click();
        }
    };
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, press);
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void cascade_from(const QWidget* root, QWidget* window, int index) {
    constexpr int STEP = 32;
    constexpr int STEPS = 8;
    const QPoint corner = root->frameGeometry().topLeft();
    const int step = STEP * (1 + index % STEPS);
    window->move(corner + QPoint(step, step));
}

}  // namespace orvelune
