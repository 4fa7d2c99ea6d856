#pragma once
// A command caption drawn as an icon of the program's resources instead of a text. Only code
// makes such captions (the menu bar's page keys); the script document cannot.

#include "platform/kernel/WinTypes.h"

namespace Ui {

struct IconId {
    WORD resourceId = 0;
    // Whether the caption is a paging arrow.
    bool arrow = false;

    friend bool operator==(const IconId&, const IconId&) = default;
};

}  // namespace Ui
