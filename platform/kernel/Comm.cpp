/*
 * Forwards the serial-port calls to the CommPort behind a handle and returns the driver's answer
 * unchanged. The handle is checked before the record, so a bad handle with a null record reports
 * ERROR_INVALID_HANDLE. Two helpers build and check line settings for the drivers.
 */
#include "platform/kernel/Comm.h"

#include "platform/kernel/LastError.h"

using namespace platform::kernel;

namespace platform::kernel {

DCB lineSettings(DWORD baudRate, BYTE byteSize, BYTE parity, BYTE stopBits) {
    // Starting from zero leaves flow control off; DCBlength must then be filled in, or
    // isValidLineSettings() refuses the record.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = baudRate;
    dcb.fBinary = TRUE;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    return dcb;
}

bool isValidLineSettings(const DCB& dcb) {
    // The parity codes run from 0 to 4 and the stop-bit codes from 0 to 2 in unsigned fields, so
    // an upper bound is enough for each.
    return dcb.DCBlength == sizeof(DCB) && dcb.BaudRate != 0 && dcb.ByteSize >= 5 &&
           dcb.ByteSize <= 8 && dcb.Parity <= SPACEPARITY && dcb.StopBits <= TWOSTOPBITS;
}

}  // namespace platform::kernel

namespace {

std::shared_ptr<CommPort> portOf(HANDLE handle) {
    auto port = lookupHandleAs<CommPort>(handle);
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
    }
    return port;
}

// The port behind `file` given a line-settings record to read or write; FALSE for a handle that
// is not a port or a missing record.
template <typename Call>
BOOL withLineSettings(HANDLE file, LPDCB dcb, Call call) {
    // This shared pointer keeps the port alive until the driver returns, even if the handle is
    // closed meanwhile.
    auto port = portOf(file);
    if (!port) return FALSE;
    if (dcb == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return call(*port, *dcb);
}

}  // namespace

BOOL GetCommState(HANDLE file, LPDCB dcb) {
    return withLineSettings(file, dcb, [](auto& port, DCB& record) { return port.getState(record); });
}

BOOL SetCommState(HANDLE file, LPDCB dcb) {
    return withLineSettings(file, dcb, [](auto& port, DCB& record) { return port.setState(record); });
}

BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts) {
    auto port = portOf(file);
    if (!port) return FALSE;
    if (timeouts == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return port->setTimeouts(*timeouts);
}

BOOL PurgeComm(HANDLE file, DWORD flags) {
    auto port = portOf(file);
    return port ? port->purge(flags) : FALSE;
}
