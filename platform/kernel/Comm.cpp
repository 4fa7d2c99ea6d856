#include "platform/kernel/Comm.h"

#include "platform/kernel/LastError.h"

using namespace platform::kernel;

namespace platform::kernel {

DCB lineSettings(DWORD baudRate, BYTE byteSize, BYTE parity, BYTE stopBits) {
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

}  // namespace

BOOL GetCommState(HANDLE file, LPDCB dcb) {
    auto port = portOf(file);
    if (!port) return FALSE;
    if (dcb == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return port->getState(*dcb);
}

BOOL SetCommState(HANDLE file, LPDCB dcb) {
    auto port = portOf(file);
    if (!port) return FALSE;
    if (dcb == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return port->setState(*dcb);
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
