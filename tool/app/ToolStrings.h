#pragma once
// The tool's own string table, read by id like every module's strings.

#include <string>

#include "platform/kernel/WinTypes.h"

namespace ostrel {

constexpr UINT IDS_OP_NOT_INITIALIZED = 3000;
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
constexpr UINT IDS_PROFILE_FORBIDDEN_CHARACTERS = 3319;
constexpr UINT IDS_PROFILE_INVALID_NAME = 3320;
constexpr UINT IDS_FILE_WRITE_PROTECTED = 3326;
constexpr UINT IDS_FILE_CANNOT_WRITE = 3327;
constexpr UINT IDS_FILE_MISSING = 3328;

// The text of a string id (an empty text for an unknown id).
std::wstring loadString(UINT id);
// The text of a string id filled in as a format with the given arguments.
std::wstring formatString(UINT id, ...);

}  // namespace ostrel
