#pragma once
// Checks the files a command list names before the list sends its first command to a chip: each
// must lie inside the operation folder, be there and readable, and hold bytes where the command
// sends them to the chip, an image as many as its own header names. A chip must never be erased, or left in its updater, for a file that
// was never there; so the list fails before it starts, naming the command and its file.
//
// Each operation kind says what its commands do with their "file" (a table of types); the check
// runs on the list worker at the start of a run.

#include <optional>
#include <string>

#include "platform/kernel/WinTypes.h"
#include "tool/app/UCL.h"

class CListFileCheck {
public:
    // What a command does with its "file".
    enum class Use {
        none,   // nothing
        write,  // writes it (only the folder rule applies)
        send,   // sends its bytes to the chip
        image,  // sends an image, which the tool's own resources may hold instead of a file
        script, // reads it as a memory script, which must be whole
    };
    struct TypeUse {
        const wchar_t* type;
        Use use;
    };
    struct Problem {
        UCL::Command command;
        std::wstring path;
        // The system error: 161 outside the folder, the open's error, 110 for an empty file, 13
        // for a damaged memory script or a boot image cut short.
        DWORD error;
        // What is wrong in words where the system's text for the error would mislead (an empty
        // file is there and opens); empty: the system's text says it.
        std::wstring reason;
    };

    // `uses`: the command types that use a file, ending with an entry whose type is null.
    explicit CListFileCheck(const TypeUse* uses) : m_uses(uses) {}

    // The entry of a command type, or null for a type the operation does not run.
    const TypeUse* Find(const std::wstring& type) const;
    Use UseOf(const std::wstring& type) const;
    // The first command whose file fails the check; none when every file is usable. `folder` is
    // the operation folder the names are taken from.
    std::optional<Problem> Check(const UCL::List& list, const std::wstring& folder) const;

private:
    static DWORD CheckFile(const std::wstring& path, Use use, std::wstring& reason);
    // An image whose header names more bytes than the file holds, as a copy cut short leaves it.
    static DWORD CheckImage(const std::wstring& path, std::wstring& reason);

    const TypeUse* m_uses;
};
