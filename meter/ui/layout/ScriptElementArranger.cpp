#include "meter/ui/layout/ScriptElementArranger.h"

#include <utility>

#include "meter/ui/ScriptError.h"
#include "meter/ui/layout/ScriptLayoutParsing.h"

namespace Ui {

namespace {

using ScriptLayoutParsing::Alignment;
using ScriptLayoutParsing::Position;

// One axis: the near and far edges of the bounds, and what the menu location says along it.
struct Axis {
    int low;
    int high;
    int anchor;
    unsigned nearFlag;  // the box's near edge goes to the anchor
    unsigned farFlag;   // else its far edge does
};

// An edge's coordinate: the near or far side of its reference, moved inwards by the margin.
template <class Arranger>
int edge(const std::optional<Position>& position, Arranger& arranger, const RECT& bounds,
         LONG RECT::*nearSide, LONG RECT::*farSide, int inwards, int absent) {
    if (!position) {
        return absent;
    }
    const RECT reference = position->of ? arranger.rectOf(*position->of) : bounds;
    return (position->at == 0 ? reference.*nearSide : reference.*farSide) +
           inwards * position->margin.value_or(0);
}

Alignment::Align defaultAlignment(bool nearGiven, bool farGiven, Alignment::Align nearAlign,
                                  Alignment::Align farAlign) {
    if (nearGiven && !farGiven) {
        return nearAlign;
    }
    if (farGiven && !nearGiven) {
        return farAlign;
    }
    return Alignment::fill;
}

std::pair<int, int> place(Alignment::Align align, const Axis& axis, int size,
                          const std::optional<MenuLocation>& location, unsigned flags) {
    switch (align) {
        case Alignment::fill:
            return {axis.low, axis.high};
        case Alignment::left:
        case Alignment::top:
            return {axis.low, axis.low + size};
        case Alignment::right:
        case Alignment::bottom:
            return {axis.high - size, axis.high};
        case Alignment::center: {
            const int start = axis.low + (axis.high - axis.low) / 2 - size / 2;
            return {start, start + size};
        }
        case Alignment::menu:
            break;
    }
    if (!location) {
        throw ScriptError("UiScriptElementArrange: 'Menu' alignment is invalid here");
    }
    int start = 0;
    if (flags & axis.nearFlag) {
        start = axis.anchor;
    } else if (flags & axis.farFlag) {
        start = axis.anchor - size;
    }
    // Pushed back inside: first so that it ends by the far edge, then so that it starts at the
    // near one (a box wider than the bounds ends up at the near edge).
    if (start + size > axis.high) {
        start = axis.high - size;
    }
    if (start < axis.low) {
        start = axis.low;
    }
    return {start, start + size};
}

}  // namespace

RECT ScriptElementArranger::arrange(const ScriptRef& entry, const RECT& bounds,
                                    std::optional<MenuLocation>& location) {
    const ScriptLayoutParsing::Positions positions = ScriptLayoutParsing::readPositions(entry);
    // The edges in this order; each "Of" is looked up when its edge is worked out.
    const int x0 = edge(positions.left, *this, bounds, &RECT::left, &RECT::right, 1, bounds.left);
    const int x1 =
        edge(positions.right, *this, bounds, &RECT::left, &RECT::right, -1, bounds.right);
    const int y0 = edge(positions.top, *this, bounds, &RECT::top, &RECT::bottom, 1, bounds.top);
    const int y1 =
        edge(positions.bottom, *this, bounds, &RECT::top, &RECT::bottom, -1, bounds.bottom);
    const SIZE size = measure(x0, y0, x1, y1);

    const Alignment alignment = ScriptLayoutParsing::readAlignment(entry);
    const Alignment::Align horizontal = alignment.horizontal.value_or(
        defaultAlignment(positions.left.has_value(), positions.right.has_value(), Alignment::left,
                         Alignment::right));
    const Alignment::Align vertical = alignment.vertical.value_or(
        defaultAlignment(positions.top.has_value(), positions.bottom.has_value(), Alignment::top,
                         Alignment::bottom));

    const unsigned flags = location ? location->flags : 0;
    const Axis across{x0, x1, location ? location->x : 0, 1, 4};
    const Axis down{y0, y1, location ? location->y : 0, 2, 8};
    const auto [left, right] = place(horizontal, across, size.cx, location, flags);
    const auto [top, bottom] = place(vertical, down, size.cy, location, flags);
    location.reset();
    return RECT{left, top, right, bottom};
}

}  // namespace Ui
