#pragma once

#include <QGridLayout>
#include <QMargins>
#include <QWidget>
#include <optional>

namespace orvelune {

// How a widget takes up its grid span: centred at its own size, held to the
// left edge, stretched across, or filling the whole span.
enum class Stick { None, West, WestEast, All };

struct GridCell {
    int row;
    int column;
    int row_span = 1;
    int column_span = 1;
    bool operator==(const GridCell& other) const {
        return row == other.row && column == other.column && row_span == other.row_span &&
               column_span == other.column_span;
    }
};

// Outer spacing around a widget inside its span.
QMargins padding(int horizontal, int vertical);

// Adds `widget` to `grid` in `cell`, `pad` pixels clear of the span's edges.
// Widgets may share cells; the one created later is drawn on top.
void place(QGridLayout* grid, QWidget* widget, GridCell cell, Stick stick, QMargins pad);

struct Placement {
    GridCell cell;
    Stick stick;
    QMargins pad;
};

// Where place() put `widget`, if it is in `grid`.
std::optional<Placement> placement_of(QGridLayout* grid, const QWidget* widget);

}  // namespace orvelune
