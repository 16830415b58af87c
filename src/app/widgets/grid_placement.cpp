/*
 * Puts widgets into a QGridLayout with outer padding and a choice of how they fill their cell.
 * place() wraps the widget in a PaddedItem, which reports sizes with the padding added and takes
 * it off again when the grid assigns a rectangle. placement_of() reads cell, fill and padding back
 * from such an item, in the form place() takes them.
 */
#include "app/widgets/grid_placement.h"

#include <QLayoutItem>
#include <memory>

namespace orvelune {

namespace {

// A direction without an alignment flag is filled: WestEast stretches across the width only, All
// in both directions.
Qt::Alignment alignment_for(Stick stick) {
    switch (stick) {
        case Stick::None:
            return Qt::AlignCenter;
        case Stick::West:
            return Qt::AlignLeft | Qt::AlignVCenter;
        case Stick::WestEast:
            return Qt::AlignVCenter;
        case Stick::All:
            break;
    }
    return {};
}

// A widget item with outer spacing. The grid hands it the whole span; the
// spacing comes off first, and the wrapped item then aligns the widget within
// what is left at the widget's own preferred size.
class PaddedItem : public QLayoutItem {
public:
    PaddedItem(QWidget* widget, Stick stick, QMargins pad)
        : inner_(std::make_unique<QWidgetItemV2>(widget)), stick_(stick), pad_(pad) {
        inner_->setAlignment(alignment_for(stick));
    }

    QSize sizeHint() const override { return grown(inner_->sizeHint()); }
    QSize minimumSize() const override { return grown(inner_->minimumSize()); }
    // The wrapped item may already report the layout limit, so the sum is capped there.
    QSize maximumSize() const override {
        const QSize inner = inner_->maximumSize();
        return QSize(std::min(QLAYOUTSIZE_MAX, inner.width() + pad_.left() + pad_.right()),
                     std::min(QLAYOUTSIZE_MAX, inner.height() + pad_.top() + pad_.bottom()));
    }
    Qt::Orientations expandingDirections() const override { return inner_->expandingDirections(); }
    bool isEmpty() const override { return inner_->isEmpty(); }
    void setGeometry(const QRect& rect) override {
        geometry_ = rect;
        inner_->setGeometry(rect.marginsRemoved(pad_));
    }
    QRect geometry() const override { return geometry_; }
    QWidget* widget() const override { return inner_->widget(); }
    // QWidgetItemV2 caches its size hints; without passing this on, the grid would go on using old
    // sizes.
    void invalidate() override { inner_->invalidate(); }

    Stick stick() const { return stick_; }
    QMargins pad() const { return pad_; }

private:
    QSize grown(QSize size) const { return size.grownBy(pad_); }

    std::unique_ptr<QWidgetItemV2> inner_;
    Stick stick_;
    QMargins pad_;
    QRect geometry_;
};

}  // namespace

QMargins padding(int horizontal, int vertical) {
    return QMargins(horizontal, vertical, horizontal, vertical);
}

void place(QGridLayout* grid, QWidget* widget, GridCell cell, Stick stick, QMargins pad) {
    // Unlike addWidget(), addItem() does not give the widget a parent. setParent() also hides it,
    // hence the show() below. The grid has to belong to a widget already.
    if (widget->parentWidget() != grid->parentWidget()) widget->setParent(grid->parentWidget());
    grid->addItem(new PaddedItem(widget, stick, pad), cell.row, cell.column, cell.row_span, cell.column_span);
    widget->show();
}

std::optional<Placement> placement_of(QGridLayout* grid, const QWidget* widget) {
    for (int index = 0; index < grid->count(); ++index) {
        auto* item = dynamic_cast<PaddedItem*>(grid->itemAt(index));
        // Items put in the grid without place() are skipped.
        if (!item || item->widget() != widget) continue;
        Placement placement{{0, 0}, item->stick(), item->pad()};
        grid->getItemPosition(index, &placement.cell.row, &placement.cell.column, &placement.cell.row_span,
                              &placement.cell.column_span);
        return placement;
    }
    return std::nullopt;
}

}  // namespace orvelune
