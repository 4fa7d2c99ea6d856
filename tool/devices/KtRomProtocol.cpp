/*
 * Turns the loader's requests into the bytes the chip expects, and the chip's answers back into
 * fields and readable text. Multi-byte fields are stored and loaded big-endian, whatever the
 * host's order. The chip table supplies the per-type differences, one of which decides how a
 * transfer is cut into pipe writes. Nothing here does I/O or keeps changing state.
 */
#include "tool/devices/KtRomProtocol.h"

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"

namespace ktrom {

// Fields sit unaligned and back to back: type at 0, address at 2, format at 6, count at 7, data at
// 11, file type at 15.
CommandBytes Command::Encode() const {
    CommandBytes bytes{};
    platform::storeBe16(bytes.data(), type);
    platform::storeBe32(bytes.data() + 2, address);
    bytes[6] = format;
    platform::storeBe32(bytes.data() + 7, count);
    platform::storeBe32(bytes.data() + 11, data);
    bytes[15] = fileType;
    return bytes;
}

CommandBytes EncodeKernelCommand(WORD command, DWORD a, DWORD b, DWORD c) {
    CommandBytes bytes{};
    platform::storeBe16(bytes.data(), kernelCommand);
    platform::storeBe16(bytes.data() + 2, command);
    platform::storeBe32(bytes.data() + 4, a);
    platform::storeBe32(bytes.data() + 8, b);
    platform::storeBe32(bytes.data() + 12, c);
    return bytes;
}

std::wstring WrongAnswer::Words() const {
    std::wstring dueWords;
    switch (due) {
    case Due::securityMode:
        dueWords = platform::kernel::formatW(L"its ROM gives its security mode (0x%08X or 0x%08X)", securityClosed,
                                             securityOpen);
        break;
    case Due::writeStatus:
        dueWords = platform::kernel::formatW(L"its ROM confirms a write with 0x%08X", writeStatusOk);
        break;
    case Due::completion:
        dueWords = platform::kernel::formatW(L"its ROM confirms a start with 0x%08X", completionOk);
        break;
    }
    return platform::kernel::formatW(L"answered %ls at 0x%08X with 0x%08X, where %ls.", request, address, got,
                                     dueWords.c_str());
}

// Needs 8 readable bytes. `raw` overlaps `ack` and `code`: bytes 12 34 34 12 give raw 0x12343412,
// ack 0x1234 and code 0x3412, so one read serves both ROM words and kernel replies.
KernelReply KernelReply::Decode(const BYTE* bytes) {
    KernelReply reply;
    reply.raw = platform::loadBe32(bytes);
    reply.ack = platform::loadBe16(bytes);
    reply.code = platform::loadBe16(bytes + 2);
    reply.length = platform::loadBe32(bytes + 4);
    return reply;
}

const Chip& ChipOfType(int type) {
    static const Chip chips[] = {
        {0, 0, false, false},          {1, 0x80000000, false, false},
        {3, 0x80000000, false, true},  {4, 0, false, true},
        {5, 0x80000000, false, false}, {6, 0x40000000, false, false},
        {7, 0x90000000, true, false},  {8, 0x70000000, false, false},
    };
    for (const Chip& chip : chips) {
        if (chip.type == type) {
            return chip;
        }
    }
    // An unlisted type gets the row of type 0, so callers always hold a valid reference to static
    // data.
    return chips[0];
}

std::vector<std::size_t> SplitTransfer(std::size_t n, const Chip& chip, std::size_t packetSize) {
    constexpr std::size_t bigPiece = 16384;
    constexpr std::size_t smallPiece = 32;
    std::vector<std::size_t> writes;
    for (; n >= bigPiece; n -= bigPiece) {
        writes.push_back(bigPiece);
    }
    if (chip.remainderInOneWrite) {
        if (n > 0) {
            writes.push_back(n);
        }
        return writes;
    }
    // A packet size of 0 would never shrink `n`, so this stage is skipped.
    if (packetSize > 0) {
        // The strict comparison leaves a last full packet to the 32-byte stage: with packets of
        // 512, 1100 bytes go as 512, 512, 32, 32, 12, but 512 bytes go as sixteen writes of 32.
        for (; n > packetSize; n -= packetSize) {
            writes.push_back(packetSize);
        }
    }
    for (; n >= smallPiece; n -= smallPiece) {
        writes.push_back(smallPiece);
    }
    if (n > 0) {
        writes.push_back(n);
    }
    return writes;
}

}  // namespace ktrom
