/*
 * Asks a HID driver for its capabilities and keeps the answer in a tagged heap record that callers
 * hold as an opaque pointer. The get call allocates the record, the caps call copies from it, and
 * the free call releases it; the last two check the tag before using the contents.
 */
#include "platform/desktop/Hid.h"

#include <cstring>

#include "platform/desktop/DeviceIoControls.h"
#include "platform/kernel/Devices.h"
#include "platform/kernel/LastError.h"

// What the driver's capability request gave, behind a tag that tells our records from any other
// pointer a caller may hand back.
struct HIDP_PREPARSED_DATA {
    static constexpr DWORD validTag = 0x48494450;  // "HIDP"
    DWORD tag = validTag;
    HIDP_CAPS caps{};
};

namespace {

constexpr DWORD capsRecordSize = 8;

// Low byte first, whatever the host's byte order: 0x41, 0x01 gives 0x0141, or 321.
USHORT load16(const BYTE* bytes) { return static_cast<USHORT>(bytes[0] | (bytes[1] << 8)); }

bool valid(PHIDP_PREPARSED_DATA data) {
    return data && data->tag == HIDP_PREPARSED_DATA::validTag;
}

}  // namespace

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsedData) {
    if (!preparsedData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *preparsedData = nullptr;
    BYTE record[capsRecordSize] = {};
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_HID_GET_CAPS, nullptr, 0, record, sizeof record, &returned,
                         nullptr)) {
        // The last error is left as the failed request set it.
        return FALSE;
    }
    // A short answer would leave zeros in the record that look like real lengths.
    if (returned < capsRecordSize) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Owned by the caller from here on, until HidD_FreePreparsedData.
    auto* data = new HIDP_PREPARSED_DATA;
    // The two lengths sit at offsets 0 and 2 of the record; the other capability fields stay zero.
    data->caps.InputReportByteLength = load16(record);
    data->caps.OutputReportByteLength = load16(record + 2);
    *preparsedData = data;
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsedData) {
    if (!valid(preparsedData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    preparsedData->tag = 0;
    delete preparsedData;
    return TRUE;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsedData, PHIDP_CAPS capabilities) {
    if (!valid(preparsedData) || !capabilities) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    *capabilities = preparsedData->caps;
    return HIDP_STATUS_SUCCESS;
}
