/*
 * Gathers the device names and states of the document's configuration once, at construction, then
 * tests them and a given list for names that lead nowhere. Check runs the tests in a fixed order:
 * devices, states, each command in list order, and files last. The first problem ends it, so one
 * text comes back even when several names are wrong. The later tests build on the earlier ones,
 * since HasState takes numbers from state names that CheckStates has already accepted.
 */
#include "tool/app/CListReferenceCheck.h"

#include <algorithm>

#include "platform/files/CaseFold.h"
#include "platform/kernel/Format.h"
#include "tool/app/CListFileCheck.h"
#include "tool/app/ListCommandTypes.h"
#include "tool/app/ProfilePaths.h"
#include "tool/app/ToolStrings.h"

using platform::files::equalsIgnoringCase;
using platform::kernel::formatW;

CListReferenceCheck::CListReferenceCheck(const UCL& document, int operationType, std::wstring folderPath,
                                         const std::wstring& uclPath)
    : m_type(operationType), m_folder(std::move(folderPath)), m_shownUcl(ostrel::shownPath(uclPath)) {
    // Without a configuration both vectors stay empty: the device and state checks then pass, but
    // a wait that needs an identifying state is refused.
    if (const auto cfg = document.GetCfg()) {
        m_states = cfg->GetStates();
        m_devNames = cfg->GetDevNames();
    }
}

std::optional<std::wstring> CListReferenceCheck::Check(const UCL::List& list) const {
    if (auto problem = CheckDevices()) return problem;
    if (auto problem = CheckStates()) return problem;
    for (std::size_t i = 0; i < list.GetCommandCount(); ++i) {
        const UCL::Command command = *list.GetCommand(i);
        if (auto problem = CheckWait(command)) return problem;
        if (auto problem = CheckSections(command)) return problem;
    }
    return CheckFiles(list);
}

std::optional<std::wstring> CListReferenceCheck::CheckDevices() const {
    for (auto name = m_devNames.begin(); name != m_devNames.end(); ++name) {
        // Only earlier names are compared, so a name never matches itself. With "A", "B", "a" the
        // first two pass and the third is reported, as case is ignored.
        const auto same = [&](const std::wstring& earlier) { return equalsIgnoringCase(earlier, *name); };
        if (std::any_of(m_devNames.begin(), name, same)) {
            return formatW(L"Operation error: More than one \"%s\" <DEV/> in %s.", name->c_str(), m_shownUcl.c_str());
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> CListReferenceCheck::CheckStates() const {
    for (const UCL::State& state : m_states) {
        if (!UCL::IsStateName(state.name)) {
            return formatW(L"Operation error: Unknown <STATE/> name \"%s\" in %s.", state.name.c_str(),
                           m_shownUcl.c_str());
        }
        // The name is tested first, so this text can quote a known state; devName still holds the
        // name that led to no device.
        if (!state.dev) {
            return formatW(L"Operation error: Can not find \"%s\" <DEV/> for the \"%s\" <STATE/> in %s.",
                           state.devName.c_str(), state.name.c_str(), m_shownUcl.c_str());
        }
    }
    return std::nullopt;
}

bool CListReferenceCheck::HasState(int number) const {
    return std::any_of(m_states.begin(), m_states.end(),
                       [&](const UCL::State& state) { return UCL::GetStateNumber(state.name) == number; });
}

std::optional<std::wstring> CListReferenceCheck::CheckWait(const UCL::Command& command) const {
    const std::wstring type = command.GetType();
    if (type != L"find" && type != L"boot") return std::nullopt;
    const std::wstring awaited = command.GetBody();
    if (!UCL::IsStateName(awaited)) {
        return formatW(L"Operation error: Unknown state in %s: %s.", m_shownUcl.c_str(),
                       command.ToString().c_str());
    }
    const auto identifying = ostrel::identifyingState(m_type, UCL::GetStateNumber(awaited));
    // No identifying state means the wait needs no entry, so it passes. Otherwise the entry looked
    // for is the identifying state's, which the text names instead of the awaited one.
    if (!identifying || HasState(*identifying)) return std::nullopt;
    return formatW(L"Operation error: Can not find \"%s\" <STATE/> in %s: %s.",
                   UCL::GetStateName(*identifying).c_str(), m_shownUcl.c_str(), command.ToString().c_str());
}

std::optional<std::wstring> CListReferenceCheck::CheckSections(const UCL::Command& command) const {
    if (command.GetType() != L"load") return std::nullopt;
    for (const std::wstring& section : {command.GetLoadSection(), command.GetSetSection()}) {
        // An empty section is allowed, so a load that names neither passes; code 0 marks a name
        // that is not known.
        if (!section.empty() && UCL::Command::GetSectionCode(section) == 0) {
            return formatW(L"Operation error: Unknown section in %s: %s.", m_shownUcl.c_str(),
                           command.ToString().c_str());
        }
    }
    return std::nullopt;
}

std::optional<std::wstring> CListReferenceCheck::CheckFiles(const UCL::List& list) const {
    const auto problem = CListFileCheck(ostrel::listCommandTypes(m_type)).Check(list, m_folder);
    if (!problem) return std::nullopt;
    // The check's own reason wins; the system's message for the error code is used only when that
    // reason is empty.
    const std::wstring cause =
        problem->reason.empty() ? ostrel::systemMessage(static_cast<int>(problem->error)) : problem->reason;
    return formatW(L"Operation error: Can not use the file \"%s\" in %s: %s", problem->command.GetFile().c_str(),
                   ostrel::shownPath(m_folder).c_str(), cause.c_str());
}
