/*
 * Routes the message boxes of the whole process to one installed presenter. Installing swaps the
 * presenter under a mutex and hands the old one to the caller, which MessageBoxAnswerScope uses to
 * put it back at its end. Nested scopes must therefore end in reverse order.
 */
#include "platform/desktop/MessageBox.h"

#include <mutex>

namespace platform::desktop {

namespace {

struct Installed {
    std::mutex mutex;
    std::unique_ptr<MessageBoxPresenter> presenter = std::make_unique<HeadlessMessageBoxes>();
};

Installed& installed() {
    static Installed instance;
    return instance;
}

}  // namespace

int HeadlessMessageBoxes::show(const std::wstring& text, UINT type) {
    m_asked.push_back(text);
    // The mask drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 0x4,
    // MB_YESNO.
    switch (type & MB_TYPEMASK) {
        case MB_YESNO:
            return m_yesNoAnswer;
        default:
            return IDOK;
    }
}

std::unique_ptr<MessageBoxPresenter> installMessageBoxPresenter(
    std::unique_ptr<MessageBoxPresenter> presenter) {
    std::lock_guard lock(installed().mutex);
    std::swap(installed().presenter, presenter);
    return presenter;
}

MessageBoxAnswerScope::MessageBoxAnswerScope(int yesNoAnswer) {
    auto presenter = std::make_unique<HeadlessMessageBoxes>(yesNoAnswer);
    // Taken before the move below gives ownership away; asked() reads through this pointer while
    // the presenter stays installed.
    m_presenter = presenter.get();
    m_previous = installMessageBoxPresenter(std::move(presenter));
}

MessageBoxAnswerScope::~MessageBoxAnswerScope() {
    installMessageBoxPresenter(std::move(m_previous));
}

}  // namespace platform::desktop

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    auto& installed = platform::desktop::installed();
    // A dialog blocks its caller only: the presenter is asked outside the lock.
    platform::desktop::MessageBoxPresenter* presenter = nullptr;
    {
        std::lock_guard lock(installed.mutex);
        presenter = installed.presenter.get();
    }
    return presenter->show(text ? text : L"", type);
}
