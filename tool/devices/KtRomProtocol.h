#pragma once
// The ROM serial download protocol as bytes: the 16-byte commands, the RAM-kernel command and
// its 8-byte reply, the answer words, the per-chip table and how a data transfer is split into
// pipe writes. Pure functions; the ROM devices own the transport.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"

namespace ktrom {

constexpr std::size_t commandSize = 16;
using CommandBytes = std::array<BYTE, commandSize>;

constexpr WORD readMemory = 0x0101;
constexpr WORD writeMemory = 0x0202;
constexpr WORD writeFile = 0x0404;
constexpr WORD completionStatus = 0x0505;
constexpr WORD kernelCommand = 0x0606;
constexpr WORD dcdWrite = 0x0A0A;
constexpr WORD jump = 0x0B0B;

constexpr DWORD securityClosed = 0x12343412;
constexpr DWORD securityOpen = 0x56787856;
constexpr DWORD writeStatusOk = 0x128A8A12;
constexpr DWORD completionOk = 0x88888888;
constexpr DWORD authenticationFailed = 0xF0F0F0F0;

constexpr BYTE fileTypePlain = 0x00;
constexpr BYTE fileTypeApp = 0xAA;
constexpr BYTE fileTypeCsf = 0xCC;
constexpr BYTE fileTypeDcd = 0xEE;

// Driver control codes on the device handle.
constexpr DWORD ioctlGetDescriptor = 0x220000;
constexpr DWORD ioctlReset = 0x220008;
constexpr std::size_t descriptorSize = 18;

inline bool IsSecurityMode(DWORD word) { return word == securityClosed || word == securityOpen; }

// An answer word the chip gave where the protocol wants another, for the operator: the request it
// answered, the word that came and the word that was due.
struct WrongAnswer {
    enum class Due { securityMode, writeStatus, completion };
    // "the memory write", "the file write", ...
    const wchar_t* request;
    DWORD address;
    DWORD got;
    Due due;

    // "answered the memory write at 0x80000000 with 0x00000001, where its ROM confirms a write
    // with 0x128A8A12." (the chip is the subject)
    std::wstring Words() const;
};

// The fields every command carries, in host order until encoded.
struct Command {
    WORD type = 0;
    BYTE format = 0;
    DWORD address = 0;
    DWORD count = 0;
    DWORD data = 0;
    BYTE fileType = 0;

    CommandBytes Encode() const;
};

// A RAM-kernel command: type 0x0606, the kernel command and three arguments.
CommandBytes EncodeKernelCommand(WORD command, DWORD a, DWORD b, DWORD c);

struct KernelReply {
    DWORD raw = 0;
    WORD ack = 0xFFFF;
    WORD code = 0;
    DWORD length = 0;

    static constexpr std::size_t size = 8;
    static constexpr WORD noAnswer = 0xFFFF;
    static KernelReply Decode(const BYTE* bytes);
};

// One row of the chip table, by chip type (0 unknown).
struct Chip {
    int type;
    DWORD initDoneAddress;  // 0: none
    bool barrierMember;
    bool remainderInOneWrite;
};
const Chip& ChipOfType(int type);

// The pipe writes of a data transfer of n bytes: 16 KiB pieces, then (chip types 3 and 4) the
// remainder at once, or pieces of the packet size, then of 32 bytes, then the rest.
std::vector<std::size_t> SplitTransfer(std::size_t n, const Chip& chip, std::size_t packetSize);

}  // namespace ktrom
