#pragma once
// The records read from one entry of a layout definition: what the entry is (a named element or
// group, or a Move of an earlier one), where its edges go and how it is aligned between them.
// Every key is looked up with the document's template inheritance; a "Name", "Move", "Type",
// "Of", "HAlign" or "VAlign" that is not a text, and a "Margin" that is not a number, count as
// absent. Names and keywords compare exactly.

#include <optional>
#include <string>

#include "meter/ui/ScriptRef.h"

namespace Ui::ScriptLayoutParsing {

struct Element {
    std::wstring name;  // the "Name" or "Move" text
    std::optional<std::wstring> type;
    bool isGroup = false;
    bool isMove = false;
};

// One edge: at the near (0: "Left" or "Top") or far (1: "Right" or "Bottom") edge of the bounds or
// of the layout element named by `of`, moved inwards by `margin`.
struct Position {
    int at = 0;
    std::optional<std::wstring> of;
    std::optional<int> margin;
};
using HPosition = Position;
using VPosition = Position;

struct Positions {
    std::optional<HPosition> left;
    std::optional<HPosition> right;
    std::optional<VPosition> top;
    std::optional<VPosition> bottom;
};

struct Alignment {
    enum Align { fill = 0, left = 1, right = 2, top = 3, bottom = 4, center = 5, menu = 6 };
    std::optional<Align> horizontal;
    std::optional<Align> vertical;
};

Element readElement(const ScriptRef& entry);
Positions readPositions(const ScriptRef& entry);
Alignment readAlignment(const ScriptRef& entry);

}  // namespace Ui::ScriptLayoutParsing
