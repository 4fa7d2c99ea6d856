#pragma once
// The class library's message box, for the questions the tool asks the user. Who answers is the
// installed presenter: the window layer gives it a dialog; without windows a configured answer is
// given, and tests decide the answer themselves.

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_TYPEMASK = 0xF;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

namespace platform::desktop {

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    // The id of the button chosen.
    virtual int show(const std::wstring& text, UINT type) = 0;
};

// Answers without asking: a question with Yes and No gets the configured answer, every other box
// its first button. Keeps what it was asked.
class HeadlessMessageBoxes final : public MessageBoxPresenter {
public:
    explicit HeadlessMessageBoxes(int yesNoAnswer = IDNO) : m_yesNoAnswer(yesNoAnswer) {}

    int show(const std::wstring& text, UINT type) override;

    const std::vector<std::wstring>& asked() const { return m_asked; }

private:
    int m_yesNoAnswer;
    std::vector<std::wstring> m_asked;
};

// Installs a presenter and returns the one it replaces (a headless one answering No at first).
std::unique_ptr<MessageBoxPresenter> installMessageBoxPresenter(
    std::unique_ptr<MessageBoxPresenter> presenter);

// A headless presenter with the given answer for the life of the scope.
class MessageBoxAnswerScope {
public:
    explicit MessageBoxAnswerScope(int yesNoAnswer);
    ~MessageBoxAnswerScope();
    MessageBoxAnswerScope(const MessageBoxAnswerScope&) = delete;
    MessageBoxAnswerScope& operator=(const MessageBoxAnswerScope&) = delete;

    const std::vector<std::wstring>& asked() const { return m_presenter->asked(); }

private:
    HeadlessMessageBoxes* m_presenter;
    std::unique_ptr<MessageBoxPresenter> m_previous;
};

}  // namespace platform::desktop
