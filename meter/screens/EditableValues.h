#pragma once
// The variables of a screen state that the display may write: every editable parameter the state
// sends names one of them, and an edit reported back is written only into a variable registered
// here, so the identity a display answer carries is a handle the state maps back, never an
// address it trusts. Registrations only grow while the state lives, like its command list.
// Main thread only.

#include <string>
#include <vector>

#include "meter/ui/FromUiModule.h"
#include "meter/ui/ScreenParam.h"

class EditableValues {
public:
    // The editable parameter `key` bound to `variable`, which must live as long as this object.
    Ui::ScreenParam bind(const std::wstring& key, double& variable);

    // Writes the reported value into its variable. Nothing is written, and a debug line says why,
    // when the identity names no bound variable or the value is not a number. True when written.
    bool write(const FromUiModule::ScreenParamChanged& message) const;

private:
    std::vector<double*> m_variables;
};
