/*
 * Names the ids of the tool's texts and declares the functions that turn an id into text. An id
 * works only together with its entry in the table of ToolStrings.cpp: without one, loadString
 * gives an empty text. Ids must stay unique, since the number alone selects the text. The numbers
 * have gaps, so a new id cannot be assumed to follow from its neighbour.
 */
#pragma once
// The tool's own string table, read by id like every module's strings.

#include <string>

#include "platform/kernel/WinTypes.h"

namespace ostrel {

constexpr UINT IDS_OP_NOT_INITIALIZED = 3000;
// Takes one string, the directory; the same holds for IDS_OP_EMPTY_DIRECTORY.
constexpr UINT IDS_OP_NO_DIRECTORY = 3001;
constexpr UINT IDS_OP_EMPTY_DIRECTORY = 3002;
constexpr UINT IDS_OP_MISSING_FILE = 3004;
constexpr UINT IDS_OP_NOT_SUPPORTED = 3005;
constexpr UINT IDS_OP_SYSTEM_ERROR = 3006;
constexpr UINT IDS_OP_STATUS_OK = 3008;
constexpr UINT IDS_OP_NO_DESCRIPTION = 3009;
constexpr UINT IDS_OP_INVALID_DRIVE_TYPE = 3010;
constexpr UINT IDS_CANCEL = 3101;
constexpr UINT IDS_INVALID_PROFILE = 3124;
constexpr UINT IDS_PROFILE_STATUS_OK = 3311;
constexpr UINT IDS_PROFILE_INVALID_OPERATIONS = 3312;
constexpr UINT IDS_PROFILE_NOT_INITIALIZED = 3314;
constexpr UINT IDS_PROFILE_NO_VALID_OPERATION = 3315;
constexpr UINT IDS_PROFILE_NONE_SELECTED = 3316;
constexpr UINT IDS_PROFILE_NO_DIRECTORY = 3317;
constexpr UINT IDS_PROFILE_NO_INI = 3318;
// Takes one string, the characters that are not allowed.
constexpr UINT IDS_PROFILE_FORBIDDEN_CHARACTERS = 3319;
constexpr UINT IDS_PROFILE_INVALID_NAME = 3320;
// Takes the file name and ends in a question, so it suits a prompt that offers a choice;
// IDS_FILE_CANNOT_WRITE only states the failure.
constexpr UINT IDS_FILE_WRITE_PROTECTED = 3326;
constexpr UINT IDS_FILE_CANNOT_WRITE = 3327;
constexpr UINT IDS_FILE_MISSING = 3328;

// The shell's texts.
constexpr UINT IDS_OK = 3100;
constexpr UINT IDS_OPERATION_STOPPED = 3110;
constexpr UINT IDS_NO_DEVICE_CONNECTED = 3111;
constexpr UINT IDS_STOP = 3120;
constexpr UINT IDS_STOPPING = 3121;
constexpr UINT IDS_START = 3122;
constexpr UINT IDS_CLOSE_REFUSED = 3125;
constexpr UINT IDS_UNSAFE_REMOVAL = 3126;
constexpr UINT IDS_GENERAL = 3150;
constexpr UINT IDS_RESTRICT_OPERATIONS = 3151;
constexpr UINT IDS_AUTOPLAY_REJECTION = 3152;
constexpr UINT IDS_ALL_DRIVES = 3153;
constexpr UINT IDS_SELECT_DRIVES = 3154;
constexpr UINT IDS_OPTIONS = 3156;
constexpr UINT IDS_AUTOPLAY = 3158;
constexpr UINT IDS_EVENT_LOGGING = 3159;
constexpr UINT IDS_ENABLE = 3200;
constexpr UINT IDS_MOVE_UP = 3204;
constexpr UINT IDS_MOVE_DOWN = 3205;
constexpr UINT IDS_PROFILES = 3210;
constexpr UINT IDS_OPERATIONS_LABEL = 3217;
constexpr UINT IDS_NO_PATH = 3222;
// Takes two strings, which become the last two parts of a path below .\Profiles.
constexpr UINT IDS_LOCATION = 3223;
constexpr UINT IDS_NO_FILES = 3224;
constexpr UINT IDS_COLUMN_OPERATION = 3227;
constexpr UINT IDS_COLUMN_FOLDER = 3228;
constexpr UINT IDS_COLUMN_FILES = 3229;
constexpr UINT IDS_COLUMN_OPTIONS = 3230;
constexpr UINT IDS_PANEL_UNASSIGNED_LABEL = 3240;
// Takes a single character, the panel's letter, not a string.
constexpr UINT IDS_PANEL_LABEL = 3241;
// Takes two integers, the port before the hub.
constexpr UINT IDS_HUB_PORT = 3244;
constexpr UINT IDS_MY_COMPUTER = 3245;
constexpr UINT IDS_CONTROLLER = 3246;
constexpr UINT IDS_OPTION_STATIC_ID = 3280;
constexpr UINT IDS_OPTION_MULTIPLE_STATIC_ID = 3281;
constexpr UINT IDS_OPTION_FAT32 = 3282;
constexpr UINT IDS_OPTION_WINDOWS_CE = 3283;
// Has the same text as IDS_PANEL_MONITORING but an entry of its own, so a change of wording in one
// leaves the other as it is.
constexpr UINT IDS_MONITORING = 3285;
constexpr UINT IDS_UPDATING = 3295;
constexpr UINT IDS_INVALID_MSG_STATE = 3301;
// Takes three arguments: a number shown in hexadecimal, a number shown in decimal, and a string.
// The format does not reuse the first number, so to show one code both ways it must be passed
// twice.
constexpr UINT IDS_UPDATER_ERROR = 3306;
constexpr UINT IDS_DRIVES_LABEL = 3330;
constexpr UINT IDS_UNASSIGNED = 3331;
constexpr UINT IDS_PANEL_TITLE_UNASSIGNED = 3333;
// Takes the letter, the hub and the port, in the reverse order of hub and port to IDS_HUB_PORT.
constexpr UINT IDS_PANEL_TITLE = 3334;
constexpr UINT IDS_PANEL_MONITORING = 3335;
constexpr UINT IDS_OPERATIONS_COMPLETE = 3336;
constexpr UINT IDS_STATUS_INFORMATION = 3380;
constexpr UINT IDS_PROFILE_LABEL = 3381;
constexpr UINT IDS_VERSION_LABEL = 3382;
constexpr UINT IDS_STARTED_LABEL = 3383;
constexpr UINT IDS_ELAPSED_LABEL = 3384;
constexpr UINT IDS_AVERAGE_LABEL = 3385;
constexpr UINT IDS_SUCCESSFUL_LABEL = 3386;
constexpr UINT IDS_FAILED_LABEL = 3387;
constexpr UINT IDS_FAILURE_RATE_LABEL = 3388;
constexpr UINT IDS_NO_USB_PORTS = 3391;
constexpr UINT IDS_NO_PROFILE_OPERATIONS = 3392;
constexpr UINT IDS_STATUS_LABEL = 3393;
constexpr UINT IDS_MAX_USB_PORTS = 3394;
constexpr UINT IDS_WAITING_TO_COMPLETE = 5021;
constexpr UINT IDS_SCAN_DEVICES = 6013;

// The text of a string id (an empty text for an unknown id).
std::wstring loadString(UINT id);
// The text of a string id filled in as a format with the given arguments.
std::wstring formatString(UINT id, ...);
// The system's text for an error number (at most 260 characters), without its line end; empty
// when the system has none.
std::wstring systemMessage(int error);

}  // namespace ostrel
