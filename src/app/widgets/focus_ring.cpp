/*
 * Marks the focused input widget with a frame drawn by a separate overlay. When the focus moves to
 * another widget, show_focus_rings() releases the old ring and, if wants_ring() accepts the new
 * widget and it has a parent, creates another. The ring is a sibling of its target and follows it
 * by filtering its events.
 */
#include "app/widgets/focus_ring.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace orvelune {

namespace {

constexpr int RING_WIDTH = 2;
const QColor RING_COLOR("#2FA572");

bool wants_ring(const QWidget* widget) {
    return qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QLineEdit*>(widget);
}

class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* target) : QWidget(target->parentWidget()), target_(target) {
        setObjectName("focus_ring");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        target->installEventFilter(this);
        follow();
        show();
    }

    QWidget* target() const { return target_; }

    void release() {
        if (target_) target_->removeEventFilter(this);
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                follow();
                break;
            default:
                break;
        }
        // The events are only watched; the base class lets them go on to the target.
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(RING_COLOR, RING_WIDTH));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path is moved in by half the pen's width to keep
        // the whole stroke inside.
        const qreal half = RING_WIDTH / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 4, 4);
    }

private:
    void follow() {
        // Geometry is relative to the parent, so the target's would be wrong for the ring once the
        // two have different parents.
        if (!target_ || target_->parentWidget() != parentWidget() || !target_->isVisible()) {
            hide();
            return;
        }
        // A target at 10, 20 sized 100 by 30 gets a ring at 8, 18 sized 104 by 34.
        setGeometry(target_->geometry().adjusted(-RING_WIDTH, -RING_WIDTH, RING_WIDTH, RING_WIDTH));
        // The ring is drawn outside the widget, so its inner edge does not
        // hide the widget's own border.
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(RING_WIDTH, RING_WIDTH, -RING_WIDTH, -RING_WIDTH))));
        raise();
        show();
    }

    QPointer<QWidget> target_;
};

}  // namespace

void show_focus_rings(QApplication& application) {
    // QPointer turns null if the ring is destroyed along with its parent.
    auto ring = std::make_shared<QPointer<FocusRing>>();
    QObject::connect(&application, &QApplication::focusChanged, &application, [ring](QWidget*, QWidget* now) {
        if (*ring && (*ring)->target() == now) return;
        if (*ring) (*ring)->release();
        *ring = nullptr;
        if (now && now->parentWidget() && wants_ring(now)) *ring = new FocusRing(now);
    });
}

}  // namespace orvelune
