/*
 * Reads boot images held in memory and builds the DCD block that goes into them. A search finds an
 * IVT, whose stored addresses are turned into file offsets by their distance from the IVT's own
 * address; the DCD readers then take that IVT and return register writes as entries. The older
 * flash header has a search of its own that yields the same kind of entries. IVT and flash header
 * words are little-endian, DCD words big-endian. Data that does not fit the image gives no result,
 * not a partial one.
 */
#include "tool/devices/BootImage.h"

#include <algorithm>

#include "platform/kernel/Bytes.h"

namespace {

// IVT fields, as offsets from the IVT's header.
constexpr std::size_t ivtEntry = 4;
constexpr std::size_t ivtDcd = 12;
constexpr std::size_t ivtBootData = 16;
constexpr std::size_t ivtSelf = 20;
// The IVT holds eight words.
constexpr std::size_t ivtSize = 32;

}  // namespace

// Rounds the offset down to a whole word, so 6 reads the word at 4. A word that runs past the end
// gives no value.
std::optional<DWORD> BootImage::headerWord(std::size_t offset) const {
    platform::ByteReader reader(m_bytes);
    const DWORD word = reader.le32(offset & ~std::size_t(3));
    if (!reader.ok()) {
        return std::nullopt;
    }
    return word;
}

// The first matching header decides: if its table or boot data cannot be read, the search ends
// without a result instead of going on. The step must not be zero, and start and step should be
// multiples of four, because the header is compared at the rounded offset while the table is read
// at the exact one.
std::optional<BootImage::Ivt> BootImage::findIvt(std::size_t from, std::size_t step,
                                                 bool alternative) const {
    for (std::size_t offset = from; offset < m_bytes.size(); offset += step) {
        const auto word = headerWord(offset);
        if (word && (*word == ivtHeader || (alternative && *word == ivtHeaderAlternative))) {
            return ivtAt(offset);
        }
    }
    return std::nullopt;
}

std::optional<BootImage::Ivt> BootImage::ivtAt(std::size_t offset) const {
    platform::ByteReader reader(m_bytes);
    if (!reader.require(offset, ivtSize)) {
        return std::nullopt;
    }
    Ivt ivt{};
    ivt.offset = offset;
    ivt.entry = reader.le32(offset + ivtEntry);
    ivt.dcd = reader.le32(offset + ivtDcd);
    ivt.bootData = reader.le32(offset + ivtBootData);
    ivt.self = reader.le32(offset + ivtSelf);
    // The boot data is three words, so all 12 bytes must lie in the file before any is read.
    const auto bootData = fileOffset(ivt, ivt.bootData, 12);
    if (!bootData) {
        return std::nullopt;
    }
    // Rounding down moves the read at most three bytes back, so it stays inside the range just
    // checked.
    const std::size_t aligned = *bootData & ~std::size_t(3);
    ivt.bootStart = reader.le32(aligned);
    ivt.bootLength = reader.le32(aligned + 4);
    ivt.plugin = reader.le32(aligned + 8);
    if (!reader.ok()) {
        return std::nullopt;
    }
    return ivt;
}

// With the IVT at file offset 0x400 and its own address 0x1000, address 0x1020 maps to 0x420 and
// 0xC00 to 0, while 0xBFF would give -1 and is refused. The sum is signed and 64 bits wide so that
// such a case shows as negative instead of wrapping round.
std::optional<std::size_t> BootImage::fileOffset(const Ivt& ivt, DWORD address,
                                                 std::size_t count) const {
    // Addresses below the IVT's own lie before it in the file, as far as the file reaches.
    const std::int64_t offset =
        static_cast<std::int64_t>(ivt.offset) + (std::int64_t(address) - std::int64_t(ivt.self));
    if (offset < 0 || static_cast<std::uint64_t>(offset) + count > m_bytes.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(offset);
}

std::optional<std::pair<std::size_t, std::size_t>> BootImage::ivtDcdBlock(const Ivt& ivt) const {
    const auto start = fileOffset(ivt, ivt.dcd, 4);
    if (!start) {
        return std::nullopt;
    }
    platform::ByteReader reader(m_bytes);
    if (reader.u8(*start) != dcdTag) {
        return std::nullopt;
    }
    // The length counts the four header bytes too, so it is checked from the block's start. One
    // too short for any command passes here, and both callers then return an empty list.
    const std::size_t length = reader.be16(*start + 1);
    if (!reader.require(*start, length)) {
        return std::nullopt;
    }
    return std::make_pair(*start, length);
}

// Takes everything after the first eight bytes as address and value pairs without looking at the
// command header: a length of 24 gives (24 - 8) / 8 = 2 entries. A DCD with several commands needs
// the walk in ivtDcdCommands.
std::optional<std::vector<BootImage::Entry>> BootImage::ivtDcdEntries(const Ivt& ivt) const {
    const auto block = ivtDcdBlock(ivt);
    if (!block) {
        return std::nullopt;
    }
    const auto [start, length] = *block;
    // The entries follow the DCD's header and the header of its one write command.
    const std::size_t count = length >= 8 ? (length - 8) / 8 : 0;
    platform::ByteReader reader(m_bytes);
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = start + 8 + i * 8;
        entries.push_back({32, reader.be32(at), reader.be32(at + 4)});
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entries;
}

std::optional<std::vector<BootImage::Entry>> BootImage::ivtDcdCommands(const Ivt& ivt) const {
    const auto block = ivtDcdBlock(ivt);
    if (!block) {
        return std::nullopt;
    }
    const auto [start, length] = *block;
    const std::size_t words = length / 4;
    platform::ByteReader reader(m_bytes);
    std::vector<Entry> entries;
    // Counts in words and starts behind the DCD's header. Each branch moves to the command's last
    // word and the loop's own increment then reaches the next header: a write command of 20 bytes
    // at word 1 has two pairs, moves to word 5 and continues at 6. A word that is neither command
    // is passed over singly.
    for (std::size_t i = 1; i < words; ++i) {
        const DWORD word = reader.be32(start + i * 4);
        const std::size_t commandLength = (word >> 8) & 0xFFFF;
        const std::size_t body = commandLength >= 4 ? commandLength - 4 : 0;
        if ((word >> 24) == dcdWriteCommand) {
            // Pairs that would run past the DCD's end are not taken.
            const std::size_t pairs = std::min(body / 8, (words - i - 1) / 2);
            for (std::size_t pair = 0; pair < pairs; ++pair) {
                const std::size_t at = start + (i + 1 + pair * 2) * 4;
                entries.push_back({32, reader.be32(at), reader.be32(at + 4)});
            }
            i += pairs * 2;
        } else if ((word >> 24) == dcdCheckCommand) {
            // Skips the check command's operands, which could otherwise be mistaken for command
            // headers.
            i += body / 4;
        }
    }
    if (!reader.ok()) {
        return std::nullopt;
    }
    return entries;
}

// Gives the size the image claims, which may exceed the bytes present. An IVT at 0x400 with own
// address 0x1400, boot start 0x1000 and length 0x2000 ends at 0x2000.
std::optional<std::uint64_t> BootImage::namedSize() const {
    const auto first = findIvt(0, ivtAlignment, true);
    if (!first) return std::nullopt;
    // Where the boot data's range ends in the file: its start lies as far from the IVT's own
    // address as from the IVT in the file.
    const auto end = [](const Ivt& ivt) {
        const std::int64_t at = static_cast<std::int64_t>(ivt.offset) + std::int64_t(ivt.bootStart) -
                                std::int64_t(ivt.self) + std::int64_t(ivt.bootLength);
        // Raised to zero before the cast, as a negative end would turn into a huge unsigned size.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0));
    };
    std::uint64_t named = end(*first);
    // A set plugin word means a second IVT may follow. The search starts right behind the first
    // one's 32 bytes and goes word by word; if it finds none, the first end stands.
    if (first->plugin != 0) {
        if (const auto second = findIvt(first->offset + 32, 4, true)) named = std::max(named, end(*second));
    }
    return named;
}

std::optional<BootImage::FlashHeader> BootImage::findFlashHeader() const {
    for (std::size_t barker = 0; barker + 4 <= m_bytes.size(); barker += 4) {
        if (platform::loadLe32(m_bytes.data() + barker) != flashHeaderBarker) {
            continue;
        }
        if (barker < flashHeaderToBarker) {
            // A barker without room for its header before it is not a flash header.
            return std::nullopt;
        }
        platform::ByteReader reader(m_bytes);
        FlashHeader header;
        header.offset = barker - flashHeaderToBarker;
        header.destination = reader.le32(barker - 4);
        const std::size_t length = reader.le32(barker + 4);
        const std::size_t count = length / 12;
        // Bytes beyond the last whole entry are ignored: a length of 30 counts as two entries, 24
        // bytes. Checking the range before reserving keeps a wild length from asking for a huge
        // allocation.
        if (!reader.require(barker + 8, count * 12)) {
            return std::nullopt;
        }
        header.entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = barker + 8 + i * 12;
            // The stored width is in bytes and is turned into bits, 4 becoming 32, to match the
            // entries read from a DCD.
            header.entries.push_back(
                {reader.le32(at) * 8, reader.le32(at + 4), reader.le32(at + 8)});
        }
        return header;
    }
    return std::nullopt;
}

// Neighbouring entries of one format share a write command, and a change of format opens another.
// Formats 32, 32, 16 give commands of 20 and 12 bytes in a block of 36. Order is kept, so a format
// that returns later gets a new command. No entries give the bare four-byte header. Lengths are 16
// bits wide, which leaves room for 8190 entries of a single format.
std::vector<BYTE> BootImage::DcdBlock(const std::vector<Entry>& entries) {
    // Keeps room for the header, filled in last when the total length is known. It also means no
    // command can start at offset 0, so that value is free to mean none.
    std::vector<BYTE> block(4);
    std::size_t command = 0;  // offset of the open write command; 0 when none
    DWORD format = 0;
    for (const Entry& entry : entries) {
        if (command == 0 || entry.format != format) {
            command = block.size();
            format = entry.format;
            block.resize(command + 4);
            block[command] = dcdWriteCommand;
            block[command + 3] = static_cast<BYTE>(format / 8);
        }
        const std::size_t at = block.size();
        block.resize(at + 8);
        platform::storeBe32(block.data() + at, entry.address);
        platform::storeBe32(block.data() + at + 4, entry.value);
        // Rewritten after every entry, so the open command's length is right at any point and
        // needs no closing step.
        platform::storeBe16(block.data() + command + 1, static_cast<WORD>(block.size() - command));
    }
    block[0] = dcdTag;
    platform::storeBe16(block.data() + 1, static_cast<WORD>(block.size()));
    block[3] = 0x41;
    return block;
}
