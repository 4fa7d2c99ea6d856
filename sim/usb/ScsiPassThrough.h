#pragma once
// The storage driver's side of a SCSI pass-through request: checks the caller's record (lengths,
// offsets, command-block length), hands the command block and the data stage to the device, and
// writes the SCSI status into the record and, for a check condition, the sense bytes into the
// sense area. A malformed record is refused with 87 before the device sees it; a device that left
// while serving fails the request with 1167.

#include "platform/kernel/WinTypes.h"
#include "sim/usb/ScsiTarget.h"

namespace sim::usb {

// The system error of the request (0 when it was carried out). `in` and `out` are the request's
// input and output buffers, the same buffer in the tool's use.
DWORD servePassThrough(const void* in, DWORD inSize, void* out, DWORD outSize,
                       ScsiTarget& target);

}  // namespace sim::usb
