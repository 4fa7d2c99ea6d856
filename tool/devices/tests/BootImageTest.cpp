/*
 * Checks how BootImage finds and reads the headers of boot image files: the IVT with its DCD, and
 * the older flash header. The image builders produce well-formed files, and the tests then
 * overwrite single words or shorten the file to see a reader refuse it. An IVT has to be found
 * first, since the DCD readers and the address conversion work from it. A failed read is an empty
 * result, so the tests check for one before they dereference.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/kernel/Bytes.h"
#include "sim/usb/BootImageBuilder.h"
#include "tool/devices/BootImage.h"

namespace {

using testimages::DcdBuilder;
using testimages::FlashHeaderImage;
using testimages::IvtImage;
using Entry = BootImage::Entry;

TEST(BootImage, IvtIsFoundOnlyAtMultiplesOf256) {
    IvtImage built;
    built.ivtOffset = 0x300;
    built.self = 0x00910300;
    built.size = 0x1000;
    auto bytes = built.bytes();
    // A header word at a multiple of 4 that is no multiple of 256 is not an IVT.
    platform::storeLe32(bytes.data() + 0x104, BootImage::ivtHeader);
    BootImage image(bytes);
    // With a step of 256 the search looks at 0, 0x100, 0x200 and 0x300, and so passes the header
    // word planted at 0x104.
    auto ivt = image.findIvt(0, BootImage::ivtAlignment);
    ASSERT_TRUE(ivt);
    EXPECT_EQ(ivt->offset, 0x300u);
    EXPECT_EQ(ivt->self, 0x00910300u);
    EXPECT_EQ(ivt->entry, built.entry());
    EXPECT_EQ(ivt->bootStart, built.base());
    EXPECT_EQ(ivt->bootLength, 0x1000u);
    EXPECT_EQ(ivt->plugin, 0u);
    // The entry address is turned back into a place in the file: 0x400, which is 0x100 behind the
    // IVT at 0x300.
    EXPECT_EQ(image.fileOffset(*ivt, built.entry()), 0x400u);
}

// The same bytes are searched twice, so only the flag can make the difference.
TEST(BootImage, AlternativeHeaderOnlyWhenAsked) {
    IvtImage built;
    built.header = BootImage::ivtHeaderAlternative;
    auto bytes = built.bytes();
    BootImage image(bytes);
    EXPECT_FALSE(image.findIvt(0, 256));
    EXPECT_TRUE(image.findIvt(0, 256, true));
}

// The DCD mixes writes with a check and a stray word, so that the two ways of reading it give
// different results.
TEST(BootImage, IvtDcdEntriesAndCommands) {
    IvtImage built;
    built.dcd = DcdBuilder()
                    .write(0x020E0000, 1)
                    .write(0x020E0004, 2)
                    .check(0x020C4000, 0x10)
                    .write(0x020E0008, 3, 2)
                    .raw(0x12345678)
                    .bytes();
    auto bytes = built.bytes();
    BootImage image(bytes);
    auto ivt = image.findIvt(0, 256);
    ASSERT_TRUE(ivt);
    auto block = image.ivtDcdBlock(*ivt);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->second, built.dcd.size());

    // The walk takes write commands of every width and passes over checks and stray words.
    auto commands = image.ivtDcdCommands(*ivt);
    ASSERT_TRUE(commands);
    EXPECT_EQ(*commands, (std::vector<Entry>{{32, 0x020E0000, 1}, {32, 0x020E0004, 2},
                                              {32, 0x020E0008, 3}}));
    // The plain reading takes every pair after the first command's header as one write.
    auto entries = image.ivtDcdEntries(*ivt);
    ASSERT_TRUE(entries);
    // The 8 bytes taken off are the DCD's own header and the header of its first command. The rest
    // is cut into pairs of 8 bytes, so headers of later commands are read as data, and only the
    // first entry is compared by value.
    EXPECT_EQ(entries->size(), (built.dcd.size() - 8) / 8);
    EXPECT_EQ((*entries)[0], (Entry{32, 0x020E0000, 1}));
}

// A bad boot data pointer makes the IVT itself fail, while a bad DCD pointer leaves the IVT usable
// and fails only the DCD readers. Values such as 0xFFFFFFF0 also cover overflow: adding 16 to it
// wraps a 32-bit sum to 0.
TEST(BootImage, BrokenIvtImagesFailWithoutReadingOutside) {
    struct Case {
        const char* name;
        std::size_t field;  // offset in the IVT
        DWORD value;
        bool ivtFails;
    };
    const Case cases[] = {
        {"DCD pointer past the end", 12, 0x7FFFFFF0, false},
        {"DCD pointer before the file", 12, 0x00000010, false},
        {"boot data past the end", 16, 0xFFFFFFF0, true},
        {"boot data before the file", 16, 0x00000004, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IvtImage built;
        built.dcd = DcdBuilder().write(1, 2).bytes();
        auto bytes = built.bytes();
        // The field offset serves directly as a file offset, as the IVT of a default image lies at
        // the start of the file.
        platform::storeLe32(bytes.data() + c.field, c.value);
        BootImage image(bytes);
        auto ivt = image.findIvt(0, 256);
        ASSERT_EQ(!ivt, c.ivtFails);
        if (ivt) {
            EXPECT_FALSE(image.ivtDcdEntries(*ivt));
            EXPECT_FALSE(image.ivtDcdCommands(*ivt));
        }
    }
    // A DCD whose length runs past the end of the file, and one with a wrong tag.
    IvtImage built;
    built.dcd = DcdBuilder().write(1, 2).bytes();
    auto bytes = built.bytes();
    // The length follows the tag byte and is big-endian, unlike the little-endian words of the
    // IVT.
    platform::storeBe16(bytes.data() + IvtImage::dcdOffset + 1, 0xFFF0);
    BootImage longDcd(bytes);
    EXPECT_FALSE(longDcd.ivtDcdEntries(*longDcd.findIvt(0, 256)));
    bytes[IvtImage::dcdOffset] = 0xD3;
    BootImage wrongTag(bytes);
    EXPECT_FALSE(wrongTag.ivtDcdEntries(*wrongTag.findIvt(0, 256)));
    // An IVT cut off by the end of the file.
    auto cut = IvtImage{}.bytes();
    // Twenty bytes keep the header word intact but are fewer than the 32 an IVT takes, so finding
    // the header word is not enough.
    cut.resize(20);
    EXPECT_FALSE(BootImage(cut).findIvt(0, 256));
}

// The size an image's headers name: its IVT's boot data (for a plugin image, the later end of
// the plugin's and the image's behind it); a file shorter than that was cut short.
TEST(BootImage, NamesTheSizeItsHeadersGive) {
    // The cut copy has 2938 bytes and still names 0x1000 = 4096; the gap between the two is what
    // reveals a short file. Files without an IVT name no size at all.
    const auto whole = testimages::updaterLayout().bytes();
    testimages::PluginImage plugin;
    const auto withPlugin = plugin.bytes();
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        std::optional<std::uint64_t> named;
    } cases[] = {
        {"whole", whole, 0x1000},
        {"cut short", std::vector<BYTE>(whole.begin(), whole.begin() + 2938), 0x1000},
        {"with a plugin", withPlugin, plugin.size},
        {"a flash-header image", FlashHeaderImage().bytes(), std::nullopt},
        {"no image", std::vector<BYTE>(0x800, 0x5A), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BootImage(c.bytes).namedSize(), c.named);
    }
}

TEST(BootImage, FlashHeaderAtAnyMultipleOfFour) {
    FlashHeaderImage built;
    built.headerOffset = 1024;
    built.destination = 0x80000000;
    // The builder takes widths in bytes, the reader reports them in bits: 4, 2 and 1 come back as
    // 32, 16 and 8.
    built.entries = {{4, 0xB8001010, 0x00000004}, {2, 0xB8001004, 0x1234}, {1, 0x43FAC000, 7}};
    auto bytes = built.bytes();
    BootImage image(bytes);
    auto header = image.findFlashHeader();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->offset, 1024u);
    EXPECT_EQ(header->destination, 0x80000000u);
    EXPECT_EQ(header->entries, (std::vector<Entry>{{32, 0xB8001010, 4}, {16, 0xB8001004, 0x1234},
                                                   {8, 0x43FAC000, 7}}));
    EXPECT_EQ(built.loadAddress(), 0x80000000u);

    FlashHeaderImage odd;
    // 52 is 13 * 4 and a multiple of no larger power of two, so a coarser search step would miss
    // this header. An empty entry list is valid.
    odd.headerOffset = 52;
    odd.entries = {};
    auto oddBytes = odd.bytes();
    auto oddHeader = BootImage(oddBytes).findFlashHeader();
    ASSERT_TRUE(oddHeader);
    EXPECT_EQ(oddHeader->offset, 52u);
    EXPECT_TRUE(oddHeader->entries.empty());
}

TEST(BootImage, BrokenFlashHeadersFail) {
    FlashHeaderImage built;
    built.entries = {{4, 1, 2}};
    auto bytes = built.bytes();
    // The word at 32 stands just before the entries. Set to 0x100000, it no longer matches the
    // single 12-byte entry behind it.
    platform::storeLe32(bytes.data() + built.headerOffset + 32, 0x00100000);
    EXPECT_FALSE(BootImage(bytes).findFlashHeader());

    // A lone barker among zeros is not accepted as a header, and a file of 3 bytes does not even
    // hold one word.
    std::vector<BYTE> early(64, 0);
    platform::storeLe32(early.data() + 8, BootImage::flashHeaderBarker);
    EXPECT_FALSE(BootImage(early).findFlashHeader());
    EXPECT_FALSE(BootImage(std::vector<BYTE>(3, 0)).findFlashHeader());
}

// Offsets are rounded down to a multiple of 4: 6 reads the word at 4 and 3 the word at 0. Offset 8
// is the end of the file and gives an empty result.
TEST(BootImage, HeaderWordsAreReadAtAlignedOffsets) {
    std::vector<BYTE> bytes = {1, 0, 0, 0, 2, 0, 0, 0};
    BootImage image(bytes);
    EXPECT_EQ(image.headerWord(6), 2u);
    EXPECT_EQ(image.headerWord(3), 1u);
    EXPECT_FALSE(image.headerWord(8));
}

}  // namespace
