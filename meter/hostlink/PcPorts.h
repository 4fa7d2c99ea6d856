#pragma once
// The host link's calls on its two ports: the USB function "PCU0:" (control pipe and stream pipe)
// and the RS232 port "COM2:".

#include <cstdint>
#include <string>

#include "platform/kernel/Comm.h"
#include "platform/kernel/Devices.h"

namespace pcu {

// The largest USB frame read at once.
constexpr DWORD maxMessageSize = 1024;

constexpr DWORD IOCTL_SET_STREAM_PIPE = CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_GET_ATTACH_EVENTS = CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

// "PCU0:" for reading and writing; INVALID_HANDLE_VALUE on failure.
HANDLE openControlPipe();
// "PCU0:" again, for writing, made the stream pipe; INVALID_HANDLE_VALUE (the error kept) when
// either step fails.
HANDLE openStreamPipe();
// The attach and the detach event; both INVALID_HANDLE_VALUE on failure. They are the caller's.
bool getAttachEvents(HANDLE controlPipe, HANDLE& attachEvent, HANDLE& detachEvent);

}  // namespace pcu

// The RS232 line settings for a speed: 4800, 9600, 19200, 38400 and 57600 are kept, any other gives
// 115200; 8 data bits, no parity, one stop bit, no flow control.
DCB makeLineSettings(std::uint32_t baudRate);
// The port's read and write time-outs: a one-byte read waits for its byte; a write of n bytes
// waits at most n + 1 ms.
COMMTIMEOUTS makeLineTimeouts();
// "COM2:" opened and configured at `baudRate`; null (after its debug line) when either fails.
HANDLE openSerialPort(std::uint32_t baudRate);
// Writes `text` with CR LF in place of its final LF (appended when it has none). `sent` is the text's length
// when its body went out whole (else what went); true only when both writes succeeded.
bool writeSerialLine(HANDLE port, const std::string& text, DWORD& sent);
