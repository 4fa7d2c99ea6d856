#pragma once
// A command that a screen offers to the display (a soft key, a menu item, a list entry): its
// caption, whether its function is switched on (the menu bar marks such a key), and its index in
// the screen's command list, which comes back when the user chooses it (-1: runs nothing).

#include <string>

namespace Ui {

struct Command {
    Command(std::wstring caption, int index) : caption(std::move(caption)), index(index) {}
    Command(std::wstring caption, bool flag, int index)
        : caption(std::move(caption)), flag(flag), index(index) {}

    std::wstring caption;
    bool flag = false;
    int index = -1;

    friend bool operator==(const Command&, const Command&) = default;
};

}  // namespace Ui
