/*
 * Holds the tool's texts and hands them out by id, plain or filled in. The first loadString call
 * registers the table with the platform's string resources; after that LoadStringW finds the texts
 * like those of a module. formatString goes through loadString as well, so either call may come
 * first and no set-up is needed. System error texts take a separate way and do not touch the
 * table.
 */
#include "tool/app/ToolStrings.h"

#include <cstdarg>

#include "platform/desktop/SystemMessages.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Resources.h"

namespace ostrel {

namespace {

// Each text pairs with an id from the header, and its placeholders fix the number, order and types
// of the arguments that callers of formatString must pass; the compiler does not check them. The
// orders differ between similar texts: IDS_HUB_PORT takes port, then hub, while IDS_PANEL_TITLE
// takes a letter, then hub, then port. A literal percent sign in a text used as a format has to be
// doubled. The entries are not sorted by id (3010 is followed by 3101, and 3328 by 3100), so
// nothing may rely on their order.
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
    stringResource(IDS_PROFILE_NO_VALID_OPERATION, L"Profile error: No valid operation."),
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
    stringResource(IDS_OK, L"OK"),
    stringResource(IDS_OPERATION_STOPPED, L"Operation stopped by user."),
    stringResource(IDS_NO_DEVICE_CONNECTED, L"No device connected."),
    stringResource(IDS_STOP, L"Stop"),
    stringResource(IDS_STOPPING, L"Stopping..."),
    stringResource(IDS_START, L"Start"),
    stringResource(IDS_CLOSE_REFUSED, L"Please press <Stop> and allow all operations to finish before exiting the program."),
    stringResource(IDS_UNSAFE_REMOVAL, L"Unsafe Removal of Device"),
    stringResource(IDS_GENERAL, L"General"),
    stringResource(IDS_RESTRICT_OPERATIONS, L"Restrict operations to profile devices."),
    stringResource(IDS_AUTOPLAY_REJECTION, L"Enable AutoPlay rejection"),
    stringResource(IDS_ALL_DRIVES, L"All drives"),
    stringResource(IDS_SELECT_DRIVES, L"Select drives"),
    stringResource(IDS_OPTIONS, L"Options"),
    stringResource(IDS_AUTOPLAY, L"AutoPlay"),
    stringResource(IDS_EVENT_LOGGING, L"Enable event logging."),
    stringResource(IDS_ENABLE, L"Enable"),
    stringResource(IDS_MOVE_UP, L"Move Up"),
    stringResource(IDS_MOVE_DOWN, L"Move Down"),
    stringResource(IDS_PROFILES, L"Profiles"),
    stringResource(IDS_OPERATIONS_LABEL, L"Operations:"),
    stringResource(IDS_NO_PATH, L"No path"),
    stringResource(IDS_LOCATION, L"Location: .\\Profiles\\%s\\%s"),
    stringResource(IDS_NO_FILES, L"No files"),
    stringResource(IDS_COLUMN_OPERATION, L"Operation"),
    stringResource(IDS_COLUMN_FOLDER, L"Folder"),
    stringResource(IDS_COLUMN_FILES, L"Files"),
    stringResource(IDS_COLUMN_OPTIONS, L"Options"),
    stringResource(IDS_PANEL_UNASSIGNED_LABEL, L"(Unassigned)"),
    stringResource(IDS_PANEL_LABEL, L"(Panel %c)"),
    stringResource(IDS_HUB_PORT, L"Port %d - Hub %d"),
    stringResource(IDS_MY_COMPUTER, L"My Computer"),
    stringResource(IDS_CONTROLLER, L"Controller"),
    stringResource(IDS_OPTION_STATIC_ID, L"Use static-id recovery mode firmware"),
    stringResource(IDS_OPTION_MULTIPLE_STATIC_ID, L"Use multiple static-id firmware files (multiple data drives only)"),
    stringResource(IDS_OPTION_FAT32, L"FAT32"),
    stringResource(IDS_OPTION_WINDOWS_CE, L"Windows CE"),
    stringResource(IDS_MONITORING, L"Monitoring..."),
    stringResource(IDS_UPDATING, L"Updating..."),
    stringResource(IDS_INVALID_MSG_STATE, L"Updater Error: Invalid Msg State (%s)"),
    stringResource(IDS_UPDATER_ERROR, L"Updater Error 0x%x (%d) - %s"),
    stringResource(IDS_DRIVES_LABEL, L"Drive(s):"),
    stringResource(IDS_UNASSIGNED, L"Unassigned"),
    stringResource(IDS_PANEL_TITLE_UNASSIGNED, L"%c - Unassigned"),
    stringResource(IDS_PANEL_TITLE, L"%c - Hub %d, Port %d"),
    stringResource(IDS_PANEL_MONITORING, L"Monitoring..."),
    stringResource(IDS_OPERATIONS_COMPLETE, L"Operations Complete"),
    stringResource(IDS_STATUS_INFORMATION, L"Status Information"),
    stringResource(IDS_PROFILE_LABEL, L"Profile:"),
    stringResource(IDS_VERSION_LABEL, L"Version:"),
    stringResource(IDS_STARTED_LABEL, L"Started:"),
    stringResource(IDS_ELAPSED_LABEL, L"Elapsed:"),
    stringResource(IDS_AVERAGE_LABEL, L"Average Duration:"),
    stringResource(IDS_SUCCESSFUL_LABEL, L"Successful Operations:"),
    stringResource(IDS_FAILED_LABEL, L"Failed Operations:"),
    stringResource(IDS_FAILURE_RATE_LABEL, L"Failure Rate:"),
    stringResource(IDS_NO_USB_PORTS, L"No USB ports selected"),
    stringResource(IDS_NO_PROFILE_OPERATIONS, L"No profile operations selected"),
    stringResource(IDS_STATUS_LABEL, L"Status:"),
    stringResource(IDS_MAX_USB_PORTS, L"Maximum USB ports enabled"),
    stringResource(IDS_WAITING_TO_COMPLETE, L"Waiting to complete..."),
    stringResource(IDS_SCAN_DEVICES, L"Scan devices"),
};

// The count is worked out from the array, so an added entry is included without another edit. This
// holds only while toolStrings is a true array here; for a pointer the division would give a wrong
// number. The table and its array live as long as the program, so the registration can refer to
// them at any time.
const STRING_RESOURCE_TABLE toolStringTable = {0x0409, toolStrings,
                                               sizeof toolStrings / sizeof toolStrings[0]};

// The table joins the program's strings once, on first use.
void registerOnce() {
    // The initializer of a local static runs once even when several threads arrive together; the
    // others wait until it is done. The null module given here has to match the one that
    // loadString passes to LoadStringW, or the texts would be looked up in another place.
    static const bool registered = platform::kernel::registerStringTable(nullptr, toolStringTable);
    (void)registered;
}

}  // namespace

// Registration comes before the lookup, so that the first text asked for is already found. The
// result is a copy of its own, which the caller may keep or change without touching the table.
std::wstring loadString(UINT id) {
    registerOnce();
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW copies nothing: it stores a pointer to the text itself
    // through the argument, hence the cast, and returns the length in characters. For IDS_OK that
    // is 2.
    int length = LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&text), 0);
    // The length is passed on because a resource text need not end in a NUL. For an unknown id the
    // length is 0 and the pointer is not used.
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

// The id is taken by value as a UINT because va_start needs a last named parameter that is no
// reference and is not changed by argument promotion. Callers pass plain values and character
// pointers through the ellipsis, so a std::wstring goes in as its c_str().
std::wstring formatString(UINT id, ...) {
    std::wstring format = loadString(id);
    va_list args;
    va_start(args, id);
    // The format is held in a local string, so its pointer stays valid for the whole call. The
    // argument list is used once and ended before the return.
    std::wstring text = platform::kernel::vformatW(format.c_str(), args);
    va_end(args);
    return text;
}

// The cast keeps the bits of a negative number: -1 is looked up as 0xFFFFFFFF.
std::wstring systemMessage(int error) { return platform::desktop::systemMessageText(static_cast<DWORD>(error)); }

}  // namespace ostrel
