#pragma once
// The class library's message boxes as dialogs of the toolkit, for a tool with a display: the
// question waits in a modal dialog for the user's button. Boxes asked from another thread than
// the user-interface thread are not shown (no window can be shown there): a question with Yes
// and No is declined, every other box gets its first button. A box shown while the tool ends is
// ended at once, as cancelled (a question declined).

#include <string>

#include "platform/desktop/MessageBox.h"

namespace ostrel::views {

class ModalDialogs;

class WxMessageBoxes final : public platform::desktop::MessageBoxPresenter {
public:
    static constexpr const char* caption = "Ostrel";

    // The boxes are shown among `modals`, which outlive this presenter.
    explicit WxMessageBoxes(ModalDialogs& modals) : m_modals(modals) {}

    int show(const std::wstring& text, UINT type) override;

private:
    ModalDialogs& m_modals;
};

}  // namespace ostrel::views
