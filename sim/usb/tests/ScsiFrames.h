/*
 * Builds a pass-through request as one flat buffer, lets servePassThrough write the answer over
 * it, and decodes that answer from the same bytes. A Frame is therefore good for one exchange:
 * after send() the accessors show the reply, before it the values preset by the constructor.
 */
#pragma once
// Pass-through requests for the storage tests, built as the tool's volume builds them: the record,
// the sense area at 52, the data stage at 70, one buffer for input and output.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/StorageIoctl.h"
#include "sim/usb/ScsiPassThrough.h"

namespace sim::usb::testing {

using Bytes = std::vector<std::uint8_t>;

// Tag and parameter are big-endian: utpCdb(3, 9, 1) gives F0 03, the tag as 00 00 00 09, the
// parameter with its 1 in byte 13, and two zeros.
inline Bytes utpCdb(std::uint8_t type, std::uint32_t tag, std::uint64_t parameter) {
    Bytes cdb(16, 0);
    cdb[0] = 0xF0;
    cdb[1] = type;
    for (int i = 0; i < 4; ++i) cdb[2 + i] = static_cast<std::uint8_t>(tag >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) cdb[6 + i] = static_cast<std::uint8_t>(parameter >> (56 - 8 * i));
    return cdb;
}

struct Frame {
    Bytes bytes;

    // The status and sense area are preset to read as "EXIT -1", so a request left unanswered
    // cannot pass for a "PASS". Data shorter than the transfer is padded with zeros, longer data
    // is cut. The CDB must fit the record's Cdb field.
    Frame(const Bytes& cdb, bool dataIn, const Bytes& dataOut, std::uint32_t transfer) {
        bytes.assign(70 + transfer + 1, 0);
        SCSI_PASS_THROUGH record{};
        record.Length = 44;
        record.ScsiStatus = 0x22;
        record.CdbLength = static_cast<BYTE>(cdb.size());
        record.SenseInfoLength = 18;
        record.DataIn = dataIn ? 1 : 0;
        record.DataTransferLength = transfer;
        record.TimeOutValue = 30;
        record.DataBufferOffset = 70;
        record.SenseInfoOffset = 52;
        std::memcpy(record.Cdb, cdb.data(), cdb.size());
        std::memcpy(bytes.data(), &record, sizeof record);
        bytes[54] = 9;
        std::memset(&bytes[55], 0xFF, 4);
        bytes[64] = 0x80;
        bytes[65] = 0x01;
        std::copy_n(dataOut.begin(), std::min<std::size_t>(dataOut.size(), transfer),
                    bytes.begin() + 70);
    }

    DWORD send(ScsiTarget& target) {
        return servePassThrough(bytes.data(), static_cast<DWORD>(bytes.size()), bytes.data(),
                                static_cast<DWORD>(bytes.size()), target);
    }

    std::uint8_t status() const { return bytes[2]; }
    const std::uint8_t* sense() const { return &bytes[52]; }
    std::uint32_t info() const {
        return (std::uint32_t{bytes[55]} << 24) | (bytes[56] << 16) | (bytes[57] << 8) | bytes[58];
    }
    std::uint16_t code() const { return static_cast<std::uint16_t>((bytes[64] << 8) | bytes[65]); }
    // Copies from the data stage without a bounds check, so n must not exceed the transfer length
    // given to the constructor.
    Bytes data(std::size_t n) const { return Bytes(bytes.begin() + 70, bytes.begin() + 70 + n); }
};

// The reply as the tool reads it: "PASS", "EXIT n", "BUSY n", "SIZE n".
inline std::string reply(const Frame& f) {
    if (f.status() == 0) return "PASS";
    switch (f.code()) {
        case 0x8001: return "EXIT " + std::to_string(static_cast<std::int32_t>(f.info()));
        case 0x8002: return "BUSY " + std::to_string(f.info());
        case 0x8003: return "SIZE " + std::to_string(f.info());
        default: return "other";
    }
}

}  // namespace sim::usb::testing
