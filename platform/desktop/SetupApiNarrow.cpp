/*
 * Each narrow call here converts its text arguments to wide, runs the matching wide call and
 * brings the answer back as ANSI text. Calls that return data mostly run the wide call twice,
 * first for the size and then for the content, because the caller's buffer has to be measured
 * against the converted bytes and not the wide ones. When the wide call fails, its last error or
 * CONFIGRET is what the caller sees; a buffer too small for the narrow text is detected and
 * reported here. Nothing is kept between calls.
 */
#include "platform/desktop/SetupApiNarrow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/AnsiText.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/Volumes.h"
#include "platform/kernel/LastError.h"

using platform::desktop::ansiToWide;
using platform::desktop::wideToAnsi;

namespace {

// A narrow argument as the wide call takes it; a null text stays null.
class WideArgument {
public:
    // The converted text lives in this object, so a temporary built inside a call expression keeps
    // get() valid until that call returns. A pointer stored for longer would dangle.
    explicit WideArgument(LPCSTR text) {
        if (text) m_text = ansiToWide(text);
    }
    LPCWSTR get() const { return m_text ? m_text->c_str() : nullptr; }

private:
    std::optional<std::wstring> m_text;
};

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A registry value in its narrow form: texts (with every terminator) converted, the rest as is.
std::vector<BYTE> narrowValue(DWORD type, const std::vector<BYTE>& wide) {
    // Only the three text types are converted; other values keep their bytes and their size.
    if (!isText(type)) return wide;
    // The explicit length keeps the inner terminators of a REG_MULTI_SZ. With 4 bytes per wide
    // character, a REG_SZ of 16 bytes holding "USB" and its terminator becomes 4 characters, then
    // 4 narrow bytes.
    std::wstring text(wide.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), wide.data(), text.size() * sizeof(wchar_t));
    const std::string narrow = wideToAnsi(text);
    return std::vector<BYTE>(narrow.begin(), narrow.end());
}

// Copies a narrow text and its terminator into a buffer of `size` bytes.
bool copyText(const std::string& text, LPSTR buffer, DWORD size) {
    // A null buffer counts as too small, and nothing is written on failure. The text "abc" needs a
    // size of at least 4.
    if (!buffer || size < text.size() + 1) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Lets a BOOL call set the last error and return in one statement.
BOOL fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Size first, then the text: the wide result of a call that reports its size in characters.
template <class Call>
std::optional<std::wstring> wideText(Call call) {
    DWORD required = 0;
    // The size query is expected to fail with ERROR_INSUFFICIENT_BUFFER. Another error ends the
    // work and stays as the last error for the caller.
    if (!call(nullptr, 0, &required) && GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::vector<wchar_t> buffer(required + 1, L'\0');
    if (!call(buffer.data(), static_cast<DWORD>(buffer.size()), &required)) return std::nullopt;
    // Reads up to the first terminator, so the spare zeroed characters do not become part of the
    // text.
    return std::wstring(buffer.data());
}

}  // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags) {
    return SetupDiGetClassDevsW(classGuid, WideArgument(enumerator).get(), parent, flags);
}

BOOL SetupDiOpenDeviceInfoA(HDEVINFO set, LPCSTR instanceId, HWND parent, DWORD flags, PSP_DEVINFO_DATA data) {
    return SetupDiOpenDeviceInfoW(set, WideArgument(instanceId).get(), parent, flags, data);
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA interfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD detailSize,
                                      LPDWORD requiredSize, PSP_DEVINFO_DATA device) {
    DWORD wideSize = 0;
    if (!SetupDiGetDeviceInterfaceDetailW(set, interfaceData, nullptr, 0, &wideSize, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return FALSE;
    }
    std::vector<BYTE> wideRecord(wideSize, 0);
    auto* wide = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(wideRecord.data());
    // The wide record has to carry its own size field before the call that fills it; the caller's
    // narrow record has a different one.
    wide->cbSize = SP_DEVICE_INTERFACE_DETAIL_DATA_W_SIZE;
    if (!SetupDiGetDeviceInterfaceDetailW(set, interfaceData, wide, wideSize, nullptr, nullptr)) return FALSE;
    const std::string path = wideToAnsi(wide->DevicePath);
    // Counts the 4-byte size field, the ANSI path and its terminator: a path of 20 bytes needs 25.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    // Set before the checks below, so a caller asking only for the size gets it along with the
    // failure.
    if (requiredSize) *requiredSize = needed;
    // A null record with size 0 is a size query; a null record with any other size contradicts
    // itself and gets a different error.
    if (!detail) return fail(detailSize != 0 ? ERROR_INVALID_USER_BUFFER : ERROR_INSUFFICIENT_BUFFER);
    // The expected value is 5, not sizeof, which alignment padding rounds up to 8.
    if (detail->cbSize != SP_DEVICE_INTERFACE_DETAIL_DATA_A_SIZE) return fail(ERROR_INVALID_USER_BUFFER);
    if (detailSize < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    // The device record is filled by the wide call, which checks it.
    if (device && !SetupDiGetDeviceInterfaceDetailW(set, interfaceData, wide, wideSize, nullptr, device)) return FALSE;
    // Copied last, so the failures above leave the caller's record untouched.
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    return TRUE;
}

BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property,
                                       LPDWORD valueType, LPBYTE buffer, DWORD size, LPDWORD requiredSize) {
    DWORD type = 0;
    DWORD wideSize = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, nullptr, 0, &wideSize) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return FALSE;
    }
    std::vector<BYTE> wide(wideSize, 0);
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, wide.data(), wideSize, nullptr)) {
        return FALSE;
    }
    const std::vector<BYTE> value = narrowValue(type, wide);
    if (valueType) *valueType = type;
    if (requiredSize) *requiredSize = static_cast<DWORD>(value.size());
    // Type and size have been reported by now, so a call with a null buffer fails but still tells
    // the caller how much to allocate.
    if (!buffer || size < value.size()) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(buffer, value.data(), value.size());
    return TRUE;
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA device, LPSTR buffer, DWORD size,
                                 LPDWORD requiredSize) {
    auto wide = wideText([&](LPWSTR b, DWORD s, LPDWORD r) { return SetupDiGetDeviceInstanceIdW(set, device, b, s, r); });
    if (!wide) return FALSE;
    const std::string text = wideToAnsi(*wide);
    // In bytes with the terminator, and set even when the copy below fails.
    if (requiredSize) *requiredSize = static_cast<DWORD>(text.size() + 1);
    return copyText(text, buffer, size) ? TRUE : fail(ERROR_INSUFFICIENT_BUFFER);
}

BOOL SetupDiGetClassDescriptionA(const GUID* classGuid, LPSTR buffer, DWORD size, LPDWORD requiredSize) {
    auto wide = wideText([&](LPWSTR b, DWORD s, LPDWORD r) { return SetupDiGetClassDescriptionW(classGuid, b, s, r); });
    if (!wide) return FALSE;
    const std::string text = wideToAnsi(*wide);
    if (requiredSize) *requiredSize = static_cast<DWORD>(text.size() + 1);
    return copyText(text, buffer, size) ? TRUE : fail(ERROR_INSUFFICIENT_BUFFER);
}

CONFIGRET CM_Get_Device_IDA(DEVINST devInst, LPSTR buffer, ULONG length, ULONG flags) {
    if (!buffer) return CR_INVALID_POINTER;
    ULONG wideLength = 0;
    // CR_SUCCESS is 0, so a result that enters this branch is an error.
    if (CONFIGRET result = CM_Get_Device_ID_Size(&wideLength, devInst, flags)) return result;
    // The reported length leaves out the terminator, hence the extra character here and in the
    // call below.
    std::vector<wchar_t> wide(wideLength + 1, L'\0');
    if (CONFIGRET result = CM_Get_Device_IDW(devInst, wide.data(), wideLength + 1, flags)) return result;
    const std::string text = wideToAnsi(wide.data());
    // The terminator is optional: an ID of 8 bytes fits a buffer of 8 without one, and gets one
    // from a length of 9 upwards.
    if (length < text.size()) return CR_BUFFER_SMALL;
    std::memcpy(buffer, text.data(), text.size());
    if (length > text.size()) buffer[text.size()] = '\0';
    return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Registry_PropertyA(DEVINST devInst, ULONG property, ULONG* valueType, LPVOID buffer,
                                            ULONG* length, ULONG flags) {
    if (!length) return CR_INVALID_POINTER;
    ULONG type = 0;
    ULONG wideLength = 0;
    CONFIGRET result = CM_Get_DevNode_Registry_PropertyW(devInst, property, &type, nullptr, &wideLength, flags);
    if (result != CR_SUCCESS && result != CR_BUFFER_SMALL) return result;
    std::vector<BYTE> wide(wideLength, 0);
    result = CM_Get_DevNode_Registry_PropertyW(devInst, property, &type, wide.data(), &wideLength, flags);
    if (result != CR_SUCCESS) return result;
    const std::vector<BYTE> value = narrowValue(type, wide);
    if (valueType) *valueType = type;
    // The length is both input and output, so the caller's capacity is saved before the needed
    // size overwrites it.
    const ULONG available = *length;
    *length = static_cast<ULONG>(value.size());
    if (!buffer || available < value.size()) return CR_BUFFER_SMALL;
    std::memcpy(buffer, value.data(), value.size());
    return CR_SUCCESS;
}

CONFIGRET CM_Request_Device_EjectA(DEVINST devInst, PNP_VETO_TYPE* vetoType, LPSTR vetoName, ULONG nameLength,
                                   ULONG flags) {
    // Zeroed and one character longer than the call is told, so the name ends in a terminator even
    // if the call fills its whole length.
    std::vector<wchar_t> wide(vetoName ? nameLength + 1 : 0, L'\0');
    const CONFIGRET result =
        CM_Request_Device_EjectW(devInst, vetoType, vetoName ? wide.data() : nullptr, vetoName ? nameLength : 0, flags);
    // Done whatever the result, since a vetoed request fails and still has a name to hand back.
    if (vetoName && nameLength > 0) {
        const std::string text = wideToAnsi(wide.data());
        // A long name is cut, not refused: with a nameLength of 5, at most 4 bytes are copied and
        // the terminator takes the fifth.
        const std::size_t count = std::min<std::size_t>(text.size(), nameLength - 1);
        std::memcpy(vetoName, text.data(), count);
        vetoName[count] = '\0';
    }
    return result;
}

BOOL GetVolumeNameForVolumeMountPointA(LPCSTR mountPoint, LPSTR volumeName, DWORD size) {
    if (!mountPoint || !volumeName) return fail(ERROR_INVALID_PARAMETER);
    std::vector<wchar_t> wide(260, L'\0');
    if (!GetVolumeNameForVolumeMountPointW(WideArgument(mountPoint).get(), wide.data(), 260)) return FALSE;
    const std::string text = wideToAnsi(wide.data());
    // Here a short buffer gives ERROR_FILENAME_EXCED_RANGE, unlike the ERROR_INSUFFICIENT_BUFFER
    // of the setup calls above.
    return copyText(text, volumeName, size) ? TRUE : fail(ERROR_FILENAME_EXCED_RANGE);
}
