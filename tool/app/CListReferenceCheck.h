#pragma once
// Checks every name one part of an operation's profile gives another, when the profile is
// loaded: that no two <DEV/>s share a name, the device each <STATE/> names among the <DEV/>s, the states the <STATE/>s and the
// waiting commands ("find", "boot") name, the <STATE/> that identifies a device in a state a
// command waits for, the sections a load names, and the files the commands use (inside the
// operation folder, there, readable, and not empty where they go to the chip).
//
// A name that names nothing fails only once the chips are in the middle of the list: an updater
// whose ids the list does not know is never found, and every chip is left in it. So such a list
// is refused before a chip is touched, with what names what.
//
// The profile's own names (the operation's folder, its section in player.ini, the list the
// section names) are checked by the operation's description before this one runs.

#include <optional>
#include <string>
#include <vector>

#include "tool/app/UCL.h"

class CListReferenceCheck {
public:
    // `document`: the operation's ucl.xml as read from `uclPath`; `folderPath`: the operation
    // folder its files are taken from; `operationType`: the operation that runs the list.
    CListReferenceCheck(const UCL& document, int operationType, std::wstring folderPath,
                        const std::wstring& uclPath);

    // The first name of the list or of the document's <CFG/> that names nothing, as the
    // operation's status text; none when every name holds.
    std::optional<std::wstring> Check(const UCL::List& list) const;

private:
    // A STATE takes the first DEV of its name, so a second one of that name is never used.
    std::optional<std::wstring> CheckDevices() const;
    std::optional<std::wstring> CheckStates() const;
    // A command that waits names a state, and the entry that identifies a device in it.
    std::optional<std::wstring> CheckWait(const UCL::Command& command) const;
    std::optional<std::wstring> CheckSections(const UCL::Command& command) const;
    std::optional<std::wstring> CheckFiles(const UCL::List& list) const;
    bool HasState(int number) const;

    int m_type;
    std::wstring m_folder;
    // The list's path as the texts show it.
    std::wstring m_shownUcl;
    std::vector<UCL::State> m_states;
    std::vector<std::wstring> m_devNames;
};
