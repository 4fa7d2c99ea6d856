#pragma once
// Where an overlay view with "Menu" alignment is placed. Flags: 1 puts the view's left edge at x,
// else 4 its right edge; 2 puts its top edge at y, else 8 its bottom edge. The view keeps its
// size and is then shifted back inside the area it may use.

namespace Ui {

struct MenuLocation {
    int x = 0;
    int y = 0;
    unsigned flags = 3;

    friend bool operator==(const MenuLocation&, const MenuLocation&) = default;
};

}  // namespace Ui
