#pragma once
// The class library's message boxes as dialogs of the toolkit, for a tool with a display: the
// question waits in a modal dialog for the user's button. Boxes asked from another thread than
// the user-interface thread are not shown (no window can be shown there): a question with Yes
// and No is declined, every other box gets its first button.

#include <string>

#include "platform/desktop/MessageBox.h"

namespace ostrel::views {

class WxMessageBoxes final : public platform::desktop::MessageBoxPresenter {
public:
    static constexpr const char* caption = "Ostrel";

    int show(const std::wstring& text, UINT type) override;
};

}  // namespace ostrel::views
