#include "tool/app/ToolStrings.h"

#include <cstdarg>

#include "platform/kernel/Format.h"
#include "platform/kernel/Resources.h"

namespace ostrel {

namespace {

const STRING_RESOURCE toolStrings[] = {
    stringResource(IDS_OP_NOT_INITIALIZED, L"Operation error: Operation has not been initialized."),
    stringResource(IDS_OP_NO_DIRECTORY, L"Operation error: Directory %s does not exist."),
    stringResource(IDS_OP_EMPTY_DIRECTORY,
                   L"Operation error: Directory %s does not contain any files."),
    stringResource(IDS_OP_MISSING_FILE, L"Operation error: Cannot find the %s file."),
    stringResource(IDS_OP_NOT_SUPPORTED, L"Operation error: Operation is not supported."),
    stringResource(IDS_OP_SYSTEM_ERROR, L"Operation error: System error."),
    stringResource(IDS_OP_STATUS_OK, L"Operation status: OK"),
    stringResource(IDS_OP_NO_DESCRIPTION, L"Operation error: No description for %s."),
    stringResource(IDS_OP_INVALID_DRIVE_TYPE, L"Operation error: Invalid drive type."),
    stringResource(IDS_CANCEL, L"Cancel"),
    stringResource(IDS_INVALID_PROFILE, L"Invalid Player Profile"),
    stringResource(IDS_PROFILE_STATUS_OK, L"Profile status: OK"),
    stringResource(IDS_PROFILE_INVALID_OPERATIONS,
                   L"Profile warning: Invalid operation(s) will not be executed."),
    stringResource(IDS_PROFILE_NOT_INITIALIZED,
                   L"Profile error: Profile has not been initialized."),
    stringResource(IDS_PROFILE_NO_VALID_OPERATION, L"Profile error:  No valid operation."),
    stringResource(IDS_PROFILE_NONE_SELECTED,
                   L"Profile error: Please create or select a player profile."),
    stringResource(IDS_PROFILE_NO_DIRECTORY, L"Profile error: Directory %s does not exist."),
    stringResource(IDS_PROFILE_NO_INI, L"Profile error: The %s file is not present."),
    stringResource(IDS_PROFILE_FORBIDDEN_CHARACTERS,
                   L"Profile error: Profile Description can not contain: %s"),
    stringResource(IDS_PROFILE_INVALID_NAME, L"Profile error: Invalid Profile Description."),
    stringResource(IDS_FILE_WRITE_PROTECTED,
                   L"%s is write protected.\nOverwrite to change the operation state?"),
    stringResource(IDS_FILE_CANNOT_WRITE, L"Can not write to file: %s."),
    stringResource(IDS_FILE_MISSING, L"File does not exist: %s."),
};

const STRING_RESOURCE_TABLE toolStringTable = {0x0409, toolStrings,
                                               sizeof toolStrings / sizeof toolStrings[0]};

// The table joins the program's strings once, on first use.
void registerOnce() {
    static const bool registered = platform::kernel::registerStringTable(nullptr, toolStringTable);
    (void)registered;
}

}  // namespace

std::wstring loadString(UINT id) {
    registerOnce();
    const wchar_t* text = nullptr;
    int length = LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring formatString(UINT id, ...) {
    std::wstring format = loadString(id);
    va_list args;
    va_start(args, id);
    std::wstring text = platform::kernel::vformatW(format.c_str(), args);
    va_end(args);
    return text;
}

}  // namespace ostrel
