#pragma once
// Serial-port settings and control. A stream driver whose files are serial ports derives its open
// files from CommPort; the calls fail with ERROR_INVALID_HANDLE on any other handle.

#include "platform/kernel/Devices.h"
#include "platform/kernel/WinTypes.h"

// The line settings record, 28 bytes as on the original platform.
struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);
using LPDCB = DCB*;

// Time-outs in milliseconds. A read waits at most multiplier x bytes + constant for its bytes (0
// and 0: no limit); an interval of MAXDWORD with both totals 0 returns at once with what is there.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

constexpr DWORD MAXDWORD = 0xFFFFFFFF;

constexpr DWORD CBR_4800 = 4800;
constexpr DWORD CBR_9600 = 9600;
constexpr DWORD CBR_19200 = 19200;
constexpr DWORD CBR_38400 = 38400;
constexpr DWORD CBR_57600 = 57600;
constexpr DWORD CBR_115200 = 115200;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

// The line settings the port's driver holds now (the whole record, also what SetCommState did not
// change).
BOOL GetCommState(HANDLE file, LPDCB dcb);
BOOL SetCommState(HANDLE file, LPDCB dcb);
BOOL SetCommTimeouts(HANDLE file, LPCOMMTIMEOUTS timeouts);
BOOL PurgeComm(HANDLE file, DWORD flags);

namespace platform::kernel {

class CommPort : public OpenFile {
public:
    virtual BOOL getState(DCB& dcb) = 0;
    virtual BOOL setState(const DCB& dcb) = 0;
    virtual BOOL setTimeouts(const COMMTIMEOUTS& timeouts) = 0;
    // PURGE_RXABORT ends a read that waits (it fails with ERROR_OPERATION_ABORTED); asked while no
    // read waits, it ends the next read at once, so that a reader told to stop just before it
    // starts to read is not left waiting.
    virtual BOOL purge(DWORD flags) = 0;
};

// The checks every driver makes of a line settings record: its length, 5 to 8 data bits, a known
// parity and stop-bit code, a speed.
bool isValidLineSettings(const DCB& dcb);
// A line settings record in binary mode with the speed and framing given, the rest cleared.
DCB lineSettings(DWORD baudRate, BYTE byteSize, BYTE parity, BYTE stopBits);

}  // namespace platform::kernel
