/*
 * Builds an updater's replies and turns them into SCSI status and sense data. Both ways to make a
 * SIZE from bytes end in the shared-pointer overload, which takes the size from the bytes
 * themselves. Encoding then picks a qualifier from the kind and writes the number big-endian into
 * the sense bytes, while describing gives the same reply as text.
 */
#include "sim/usb/UtpReply.h"

namespace sim::usb {

namespace {

void putBe32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

ScsiAnswer ScsiAnswer::check(std::uint8_t key, std::uint8_t code, std::uint8_t qualifier) {
    ScsiAnswer result;
    result.status = checkCondition;
    result.sense[0] = 0x70;  // current error, fixed format
    result.sense[2] = key;
    result.sense[7] = 10;  // additional sense length: bytes 8-17
    result.sense[12] = code;
    result.sense[13] = qualifier;
    return result;
}

UtpReply UtpReply::sizeWith(std::vector<std::uint8_t> bytes) {
    return sizeWith(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

UtpReply UtpReply::sizeWith(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    UtpReply reply;
    reply.kind = Kind::size;
    reply.size = bytes ? bytes->size() : 0;
    // The size is read before the pointer is moved from. Null becomes an empty vector, so a reply
    // made here has data to point at even when its size is 0.
    reply.data = bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>();
    return reply;
}

ScsiAnswer UtpReply::encode() const {
    if (kind == Kind::pass) {
        return {};
    }
    std::uint8_t qualifier = kind == Kind::exit ? 0x01 : kind == Kind::busy ? 0x02 : 0x03;
    ScsiAnswer result = ScsiAnswer::check(9, 0x80, qualifier);
    if (kind == Kind::size) {
        // Size 100000 is 0x000186A0: bytes 3-6 become 00 01 86 A0 and bytes 8-11 stay zero.
        putBe32(&result.sense[3], static_cast<std::uint32_t>(size));
        putBe32(&result.sense[8], static_cast<std::uint32_t>(size >> 32));
    } else {
        // A negative result travels as two's complement: EXIT -22 becomes FF FF FF EA.
        putBe32(&result.sense[3], static_cast<std::uint32_t>(value));
    }
    return result;
}

std::string UtpReply::describe() const {
    switch (kind) {
        case Kind::pass: return "PASS";
        case Kind::exit: return "EXIT " + std::to_string(value);
        case Kind::busy: return "BUSY " + std::to_string(value);
        case Kind::size: return "SIZE " + std::to_string(size);
    }
    return {};
}

}  // namespace sim::usb
