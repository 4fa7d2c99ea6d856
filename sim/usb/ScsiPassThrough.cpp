/*
 * Carries out one SCSI pass-through request between the caller's buffers and a device. The request
 * is checked on a local copy of its record, the input is copied over the output buffer when the
 * two differ, and the target then works directly on the data area there. Its status and any sense
 * bytes go back into the same buffer.
 */
#include "sim/usb/ScsiPassThrough.h"

#include <algorithm>
#include <cstring>

#include "platform/desktop/StorageIoctl.h"

namespace sim::usb {

namespace {

constexpr DWORD recordSize = sizeof(SCSI_PASS_THROUGH);

// An area [offset, offset + length) behind the record and inside a buffer of `size` bytes.
bool areaFits(DWORD offset, DWORD length, DWORD size) {
    // The offset is compared with the size first, so the subtraction cannot wrap, as a sum of
    // offset and length could.
    return length == 0 ||
           (offset >= recordSize && offset <= size && length <= size - offset);
}

// Areas that only touch do not overlap. The sums cannot wrap, because the caller has already
// fitted both areas into the output buffer.
bool overlaps(DWORD a, DWORD aLength, DWORD b, DWORD bLength) {
    return aLength != 0 && bLength != 0 && a < b + bLength && b < a + aLength;
}

}  // namespace

DWORD servePassThrough(const void* in, DWORD inSize, void* out, DWORD outSize,
                       ScsiTarget& target) {
    if (in == nullptr || out == nullptr || inSize < recordSize || outSize < recordSize) {
        return ERROR_INVALID_PARAMETER;
    }
    SCSI_PASS_THROUGH record;
    std::memcpy(&record, in, recordSize);
    const bool dataIn = record.DataIn == SCSI_IOCTL_DATA_IN;
    const DWORD dataLength = record.DataTransferLength;
    const DWORD senseLength = record.SenseInfoLength;
    // Data for the device must lie within both buffers, since it is read from the output's copy.
    if (record.Length != recordSize || record.CdbLength == 0 || record.CdbLength > 16 ||
        record.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
        !areaFits(record.DataBufferOffset, dataLength, outSize) ||
        (!dataIn && !areaFits(record.DataBufferOffset, dataLength, inSize)) ||
        !areaFits(record.SenseInfoOffset, senseLength, outSize) ||
        overlaps(record.DataBufferOffset, dataLength, record.SenseInfoOffset, senseLength)) {
        return ERROR_INVALID_PARAMETER;
    }
    auto* outBytes = static_cast<BYTE*>(out);
    const auto* inBytes = static_cast<const BYTE*>(in);
    if (out != in) {
        std::memcpy(outBytes, inBytes, std::min(inSize, outSize));
    }
    ScsiRequest request;
    request.cdb = std::span<const BYTE>(record.Cdb, record.CdbLength);
    request.dataIn = dataIn;
    // Both directions use the output buffer, which holds a copy of the input.
    request.data = std::span<BYTE>(outBytes + record.DataBufferOffset, dataLength);
    ScsiResult result = target.execute(request);
    if (result.gone) {
        return ERROR_DEVICE_NOT_CONNECTED;
    }
    outBytes[offsetof(SCSI_PASS_THROUGH, ScsiStatus)] = result.status;
    if (result.status == ScsiResult::checkCondition) {
        // Cut to the caller's sense area: of the 18 bytes, an area of 8 receives the first 8.
        std::memcpy(outBytes + record.SenseInfoOffset, result.sense.data(),
                    std::min<DWORD>(senseLength, result.sense.size()));
    }
    return ERROR_SUCCESS;
}

}  // namespace sim::usb
