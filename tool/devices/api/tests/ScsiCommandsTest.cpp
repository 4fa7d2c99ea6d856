/*
 * Checks the SCSI command objects with no device attached, by comparing the bytes they would send
 * and by handing them replies written out by hand. The constructor arguments decide the command
 * block, the direction and the transfer size; ParseCdb goes the other way and refills the
 * parameters from a block. ProcessResponse takes a reply, and the getters and GetResponseText then
 * answer from it, so it has to be called first. Numbers in the blocks are big-endian, while the
 * byte order inside a reply depends on the command.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "tool/devices/api/QsChipReset.h"
#include "tool/devices/api/QsEraseLogicalDrive.h"
#include "tool/devices/api/QsGetChipSerialNumberInfo.h"
#include "tool/devices/api/QsGetLogicalDriveInfo.h"
#include "tool/devices/api/QsGetLogicalTable.h"
#include "tool/devices/api/QsReadLogicalDriveSector.h"
#include "tool/devices/api/QsResetToRecovery.h"
#include "tool/devices/api/QsWriteLogicalDriveSector.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the block out through the base class, so that gtest compares whole vectors and can print
// both sides on a mismatch.
Bytes cdbOf(api::QsApi& command) {
    return Bytes(command.GetCdb(), command.GetCdb() + command.GetCdbSize());
}

// Sixteen bytes: the given head, zeros after it.
Bytes block(std::initializer_list<BYTE> head) {
    Bytes bytes(head);
    // The resize works both ways: a head longer than sixteen bytes would be cut without notice.
    bytes.resize(16, 0);
    return bytes;
}

// One command with one set of arguments. The factory builds the object only when its row runs and
// hands it back as a QsApi, so a single loop can check every class through the base interface.
struct CdbCase {
    const char* name;
    std::function<std::unique_ptr<api::QsApi>()> make;
    Bytes cdb;
    BYTE direction;
    UINT transferSize;
    const wchar_t* commandName;
};

// Transfer sizes are derived differently by each class. A table of 3 entries takes 2 + 3 * 11 = 35
// bytes, and 4 sectors of 512 take 2048. Serial number sub-command 0 expects 2 bytes whatever size
// is passed, 1 expects the size passed, and 2 expects nothing. Drive info goes by its info type;
// type 11 uses the third argument, while the invalid type 14 gives 0 although 8 was passed.
TEST(ScsiCommands, BlocksDirectionsAndSizes) {
    const BYTE in = api::QsApi::directionFromDevice;
    const BYTE none = api::QsApi::directionNone;
    const BYTE out = api::QsApi::directionToDevice;
    const CdbCase cases[] = {
        {"chip reset", [] { return std::make_unique<api::QsChipReset>(); }, block({0xC1, 0x31}),
         none, 0, L"ChipReset"},
        {"reset to recovery", [] { return std::make_unique<api::QsResetToRecovery>(); },
         block({0xC1, 0x42}), none, 0, L"ResetToRecovery"},
        {"serial size", [] { return std::make_unique<api::QsGetChipSerialNumberInfo>(0, 16); },
         block({0xC0, 0x32, 0x00}), in, 2, L"GetChipSerialNumberInfo"},
        {"serial number", [] { return std::make_unique<api::QsGetChipSerialNumberInfo>(1, 12); },
         block({0xC0, 0x32, 0x01}), in, 12, L"GetChipSerialNumberInfo"},
        {"serial other", [] { return std::make_unique<api::QsGetChipSerialNumberInfo>(2, 12); },
         block({0xC0, 0x32, 0x02}), in, 0, L"GetChipSerialNumberInfo"},
        {"logical table", [] { return std::make_unique<api::QsGetLogicalTable>(3); },
         block({0xC0, 0x05, 0x03}), in, 35, L"GetLogicalTable"},
        {"erase", [] { return std::make_unique<api::QsEraseLogicalDrive>(7); },
         block({0xC1, 0x2F, 0x07}), none, 0, L"EraseLogicalDrive"},
        {"drive info tag", [] { return std::make_unique<api::QsGetLogicalDriveInfo>(2, 6, 0); },
         block({0xC0, 0x12, 0x02, 0x06}), in, 4, L"GetLogicalDriveInfo"},
        {"drive info size", [] { return std::make_unique<api::QsGetLogicalDriveInfo>(1, 2, 0); },
         block({0xC0, 0x12, 0x01, 0x02}), in, 8, L"GetLogicalDriveInfo"},
        {"drive info version",
         [] { return std::make_unique<api::QsGetLogicalDriveInfo>(1, 7, 0); },
         block({0xC0, 0x12, 0x01, 0x07}), in, 6, L"GetLogicalDriveInfo"},
        {"drive info protected",
         [] { return std::make_unique<api::QsGetLogicalDriveInfo>(1, 9, 0); },
         block({0xC0, 0x12, 0x01, 0x09}), in, 1, L"GetLogicalDriveInfo"},
        {"drive info serial", [] { return std::make_unique<api::QsGetLogicalDriveInfo>(2, 11, 8); },
         block({0xC0, 0x12, 0x02, 0x0B}), in, 8, L"GetLogicalDriveInfo"},
        {"drive info invalid",
         [] { return std::make_unique<api::QsGetLogicalDriveInfo>(2, 14, 8); },
         block({0xC0, 0x12, 0x02, 0x0E}), in, 0, L"GetLogicalDriveInfo"},
        {"read sectors",
         [] { return std::make_unique<api::QsReadLogicalDriveSector>(1, 512, 0x100, 4); },
         Bytes{0xC0, 0x13, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0x04, 0}, in, 2048,
         L"ReadLogicalDriveSector"},
        {"write sectors",
         [] {
             // The bytes of the sector number all differ, so a swapped or dropped one shows: the
             // number fills bytes 3 to 10 and the count bytes 11 to 14, highest byte first. With a
             // null data pointer the size still comes out as 2 * 512 = 1024.
             return std::make_unique<api::QsWriteLogicalDriveSector>(3, 512, 0x0102030405060708ull,
                                                                     2, nullptr, false);
         },
         Bytes{0xC1, 0x23, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 2, 0}, out, 1024,
         L"WriteLogicalDriveSector"},
        {"write sectors as 512",
         [] {
             // The last argument selects 0x38 instead of 0x23 as the second byte; the layout
             // behind it stays the same.
             return std::make_unique<api::QsWriteLogicalDriveSector>(3, 512, 0, 1, nullptr, true);
         },
         Bytes{0xC1, 0x38, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, out, 512,
         L"WriteLogicalDriveSector"},
    };
    for (const CdbCase& c : cases) {
        // All rows fail on the same lines below, so the trace is what tells them apart.
        SCOPED_TRACE(c.name);
        auto command = c.make();
        EXPECT_EQ(cdbOf(*command), c.cdb);
        EXPECT_EQ(command->GetCdbSize(), 16u);
        EXPECT_EQ(command->GetDirection(), c.direction);
        EXPECT_EQ(command->GetTransferSize(), c.transferSize);
        EXPECT_EQ(command->GetFamily(), api::QsApi::familyScsi);
        EXPECT_EQ(command->GetName(), c.commandName);
    }
}

// Bytes are written straight into each command's own block, and ParseCdb has to bring the
// parameters and the transfer size in line with them. The constructor values differ from the new
// ones, so a field that was not parsed again is noticed.
TEST(ScsiCommands, ParseCdbReadsTheParametersBack) {
    api::QsReadLogicalDriveSector read(0, 512, 0, 0);
    // Bytes 3 to 10 read 00 00 00 01 00 00 00 02, which makes sector 0x100000002, a number that
    // does not fit in 32 bits.
    Bytes source = {0xC0, 0x13, 0x05, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
    // The source has to be no longer than the sixteen-byte block, since the copy writes through a
    // bare pointer.
    std::copy(source.begin(), source.end(), read.GetCdb());
    read.ParseCdb();
    EXPECT_EQ(read.m_driveNumber.m_value, 5);
    EXPECT_EQ(read.m_startingSector.m_value, 0x100000002ull);
    EXPECT_EQ(read.m_sectorCount.m_value, 3u);
    // The block has no field for the sector size, so the 512 given to the constructor stays in
    // force: 3 * 512 = 1536.
    EXPECT_EQ(read.GetTransferSize(), 1536u);

    api::QsGetLogicalDriveInfo info(0, 0, 0);
    info.GetCdb()[2] = 4;
    info.GetCdb()[3] = 3;
    info.ParseCdb();
    EXPECT_EQ(info.m_driveNumber.m_value, 4);
    EXPECT_EQ(info.m_infoType.ToString(), L"SizeInMegaBytes");
    // Info type 0 from the constructor would mean 4 bytes; the parsed type 3 means 8, so the size
    // is worked out anew.
    EXPECT_EQ(info.GetTransferSize(), 8u);

    api::QsGetLogicalTable table(1);
    table.GetCdb()[2] = 20;
    table.ParseCdb();
    EXPECT_EQ(table.GetTransferSize(), 20u * 11 + 2);

    api::QsEraseLogicalDrive erase(0);
    erase.GetCdb()[2] = 9;
    erase.ParseCdb();
    EXPECT_EQ(erase.m_driveNumber.m_value, 9);
    // The parameter map has to follow the member, not keep the 0 that was registered at
    // construction.
    EXPECT_EQ(erase.GetParameters().at(L"Drive Number")->ToString(), L"0x09");
}

// The number of hex digits follows the width of the parameter: two for a drive number, four for
// the serial number size, eight for a sector count, sixteen for a starting sector. Flags and info
// types print as words instead.
TEST(ScsiCommands, ParametersAreRegisteredUnderTheirNames) {
    api::QsWriteLogicalDriveSector write(1, 512, 2, 1, nullptr, true);
    const auto& p = write.GetParameters();
    EXPECT_EQ(p.at(L"Drive Number")->ToString(), L"0x01");
    EXPECT_EQ(p.at(L"Starting Sector")->ToString(), L"0x0000000000000002");
    EXPECT_EQ(p.at(L"Sector Count")->ToString(), L"0x00000001");
    EXPECT_EQ(p.at(L"Sector Size")->ToString(), L"0x00000200");
    EXPECT_EQ(p.at(L"Write as 512")->ToString(), L"true");
    api::QsGetChipSerialNumberInfo serial(1, 16);
    EXPECT_EQ(serial.GetParameters().at(L"Info Type")->ToString(), L"SerialNumber");
    EXPECT_EQ(serial.GetParameters().at(L"Serial Number Size")->ToString(), L"0x0010");
    api::QsGetLogicalDriveInfo info(0, 13, 0);
    EXPECT_EQ(info.GetParameters().at(L"Info Type")->ToString(), L"MediaChange");
    EXPECT_EQ(info.GetParameters().at(L"Response Size")->ToString(), L"0x00000000");
}

// The 600 bytes fill the first sector and 88 bytes of the second, which leaves 1024 - 600 = 424
// bytes of padding.
TEST(ScsiCommands, ShortWriteIsPaddedWithFfToWholeSectors) {
    Bytes data(600, 0x5A);
    api::QsWriteLogicalDriveSector write(0, 512, 0, 2, nullptr, false);
    write.SetCommandData(data.data(), 600);
    ASSERT_EQ(write.GetTransferSize(), 1024u);
    const Bytes& sent = write.GetCommandData();
    // This must stop the test on failure, because the iterator sums below would leave a shorter
    // vector.
    ASSERT_EQ(sent.size(), 1024u);
    EXPECT_EQ(std::count(sent.begin(), sent.begin() + 600, 0x5A), 600);
    EXPECT_EQ(std::count(sent.begin() + 600, sent.end(), 0xFF), 424);
}

// Sub-command 0 reports how long the serial number is, and sub-command 1 reads that many bytes.
// Each step is a command object of its own, and the caller carries the size from one to the other.
TEST(ScsiCommands, SerialNumberInTwoSteps) {
    api::QsGetChipSerialNumberInfo size(0, 16);
    // This size is little-endian: 10 00 is 0x0010, or 16.
    Bytes sizeReply = {0x10, 0x00};
    size.ProcessResponse(sizeReply.data(), 0, 2);
    EXPECT_EQ(size.GetSerialNumberSize(), 16);
    EXPECT_EQ(size.GetResponseText(), L"SN size: 0x0010 (16) bytes");

    api::QsGetChipSerialNumberInfo number(1, 4);
    Bytes numberReply = {0xDE, 0xAD, 0x01, 0x0F};
    number.ProcessResponse(numberReply.data(), 0, 4);
    EXPECT_EQ(number.GetSerialNumber(), numberReply);
    EXPECT_EQ(number.GetResponseText(), L"SN: 0xDEAD010F");
    // Processing the same reply again must not append to the stored number, which would make it 8
    // bytes long.
    number.ProcessResponse(numberReply.data(), 0, 4);
    EXPECT_EQ(number.GetSerialNumber().size(), 4u) << "a second read replaces the first";

    // An unknown sub-command expects no data, so a null reply of length 0 has to be accepted and
    // answered with a text.
    api::QsGetChipSerialNumberInfo other(5, 4);
    other.ProcessResponse(nullptr, 0, 0);
    EXPECT_EQ(other.GetResponseText(), L"Invalid QsGetChipSerialNumberInfo sub-command.");
}

TEST(ScsiCommands, LogicalTableEntriesAndText) {
    api::QsGetLogicalTable table(2);
    // A big-endian count of two bytes comes first, then 11 bytes for each entry: drive number,
    // type, tag and a big-endian size of eight bytes. In the first entry the size bytes end in 10
    // 00 00, hence 0x100000.
    Bytes reply = {0x00, 0x02,                                      // two entries
                   0x05, 0x07, 0x01, 0, 0, 0, 0, 0, 0x10, 0, 0,     // drive 5
                   0x06, 0x00, 0x50, 0, 0, 0, 1, 0, 0, 0, 0x20};    // drive 6, tag 0x50
    table.ProcessResponse(reply.data(), 0, static_cast<UINT>(reply.size()));
    auto entries = table.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].driveNumber, 5);
    EXPECT_EQ(entries[0].type, 7);
    EXPECT_EQ(entries[0].tag, 1);
    EXPECT_EQ(entries[0].sizeBytes, 0x100000u);
    EXPECT_EQ(entries[0].file, L"NoFileName");
    EXPECT_TRUE(entries[0].description.empty());
    EXPECT_EQ(entries[1].sizeBytes, 0x100000020ull);
    // The look-up result is tested before it is dereferenced, as an unknown tag such as 0x51 gives
    // an empty one.
    ASSERT_TRUE(table.GetEntryByTag(0x50));
    EXPECT_EQ(table.GetEntryByTag(0x50)->driveNumber, 6);
    EXPECT_FALSE(table.GetEntryByTag(0x51));
    EXPECT_EQ(table.GetResponseText(),
              L"numEntries: 2\r\n"
              L" entry: 0\r\n  Drive number: 0x05\r\n  Drive tag: 0x01\r\n  Drive type: 0x07\r\n"
              L"  Drive size: 0x100000 bytes\r\n"
              L" entry: 1\r\n  Drive number: 0x06\r\n  Drive tag: 0x50\r\n  Drive type: 0x00\r\n"
              L"  Drive size: 0x20 bytes\r\n");
}

TEST(ScsiCommands, LogicalTableNeverReadsBeyondTheReply) {
    api::QsGetLogicalTable table(20);
    // Claims 200 entries, holds one and a half.
    Bytes reply = {0x00, 0xC8, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 9, 4, 5, 6, 7};
    // The 17 bytes are 2 for the count, 11 for one entry and 4 of a second. The number of entries
    // is bounded by the bytes received, so the partial entry is dropped.
    table.ProcessResponse(reply.data(), 0, static_cast<UINT>(reply.size()));
    ASSERT_EQ(table.GetEntries().size(), 1u);
    EXPECT_EQ(table.GetEntries()[0].sizeBytes, 9u);
    // The text still opens with the count the reply claims, 0xC8 = 200, not with the number of
    // entries decoded.
    EXPECT_EQ(table.GetResponseText().substr(0, 17), L"numEntries: 200\r\n");
}

// The length of the reply doubles as the expected transfer size. The getter wraps one accessor and
// widens its result, so accessors with different return types share one column.
struct DriveInfoCase {
    BYTE infoType;
    Bytes reply;
    const wchar_t* text;
    std::function<ULONGLONG(const api::QsGetLogicalDriveInfo&)> getter;
    ULONGLONG value;
};

// Replies are big-endian: 00 00 02 00 is a sector size of 0x200 = 512. The version types 7 and 8
// and the serial number type 11 do not fit this table, as they yield more than a single number.
TEST(ScsiCommands, DriveInfoDecodesEachTypeAndOtherGettersKeepDefaults) {
    using Info = api::QsGetLogicalDriveInfo;
    const DriveInfoCase cases[] = {
        {0, {0, 0, 2, 0}, L"Sector size: 0x200 bytes", [](const Info& i) { return i.GetSectorSize(); }, 512},
        {1, {0, 1, 0, 0}, L"Erase size: 0x10000 bytes", [](const Info& i) { return i.GetEraseSize(); }, 0x10000},
        {2, {0, 0, 0, 1, 0, 0, 0, 0x10}, L"Drive size: 0x10 bytes", [](const Info& i) { return i.GetSizeInBytes(); }, 0x100000010ull},
        {3, {0, 0, 0, 0, 0, 0, 0, 64}, L"Drive size: 64 MB", [](const Info& i) { return i.GetSizeInMegaBytes(); }, 64},
        {4, {0, 0, 0, 0, 0, 0, 1, 0}, L"Drive size: 0x100 sectors", [](const Info& i) { return i.GetSizeInSectors(); }, 256},
        {5, {0, 0, 0, 2}, L"Drive type: 2", [](const Info& i) { return i.GetDriveType(); }, 2},
        {6, {0, 0, 0, 0x2A}, L"Drive tag: 0x2A", [](const Info& i) { return i.GetDriveTag(); }, 0x2A},
        {9, {0}, L"Write protected: 0", [](const Info& i) { return i.GetWriteProtected(); }, 0},
        {10, {0, 0, 0, 0x10}, L"SN size: 0x10 bytes", [](const Info& i) { return i.GetSerialNumberSize(); }, 16},
        {12, {0}, L"Media present: 0", [](const Info& i) { return i.GetMediaPresent(); }, 0},
        {13, {0}, L"Media changed: 0", [](const Info& i) { return i.GetMediaChanged(); }, 0},
    };
    for (const DriveInfoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "info type " << int(c.infoType));
        // A response size of 0 is enough here, because these types fix their own length.
        Info info(1, c.infoType, 0);
        ASSERT_EQ(info.GetTransferSize(), c.reply.size());
        info.ProcessResponse(c.reply.data(), 0, static_cast<UINT>(c.reply.size()));
        EXPECT_EQ(info.GetResponseText(), c.text);
        EXPECT_EQ(c.getter(info), c.value);
        // Every getter of another type answers its default.
        if (c.infoType != 0) {
            EXPECT_EQ(info.GetSectorSize(), 0u);
        }
        if (c.infoType != 5) {
            EXPECT_EQ(info.GetDriveType(), 255u);
        }
        if (c.infoType != 6) {
            EXPECT_EQ(info.GetDriveTag(), 0xFFFFFFFEu);
        }
        if (c.infoType != 9) {
            // The default is 1, and for that reason the rows for types 9 and 12 reply with 0: a
            // byte that was never decoded would leave the 1 and fail the getter check.
            EXPECT_EQ(info.GetWriteProtected(), 1);
        }
        if (c.infoType != 12) {
            EXPECT_EQ(info.GetMediaPresent(), 1);
        }
    }
}

TEST(ScsiCommands, DriveInfoVersionsSerialAndInvalidType) {
    api::QsGetLogicalDriveInfo version(0, 8, 0);
    // Three big-endian fields of two bytes each; the last, 01 00, prints as the decimal 256.
    Bytes versionReply = {0, 1, 0, 2, 0x01, 0x00};
    version.ProcessResponse(versionReply.data(), 0, 6);
    EXPECT_EQ(version.GetResponseText(),
              L"Project version:\r\n major: 1\r\n minor: 2\r\n revision: 256");

    api::QsGetLogicalDriveInfo serial(2, 11, 8);
    Bytes serialReply = {1, 2, 3, 4, 5, 6, 7, 8};
    serial.ProcessResponse(serialReply.data(), 0, 8);
    // The serial number is shown and stored in reverse byte order, so the last byte received comes
    // first.
    EXPECT_EQ(serial.GetResponseText(), L"SN: 0807060504030201");
    // Only the first 8 bytes are compared, so the test does not fix the full length of the result.
    EXPECT_EQ(Bytes(serial.GetResult().begin(), serial.GetResult().begin() + 8),
              (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));

    api::QsGetLogicalDriveInfo invalid(2, 20, 8);
    invalid.ProcessResponse(nullptr, 0, 0);
    EXPECT_EQ(invalid.GetResponseText(), L"Invalid GetLogicalDriveInfo sub-command.");
    EXPECT_EQ(invalid.GetDriveTag(), 0xFFFFFFFEu);
}

// Two sectors of 16 bytes make two dump rows. Each row starts with its offset in hex, and the line
// break stands between rows, not after the last.
TEST(ScsiCommands, SectorReadKeepsBytesAndDumpsOnRequest) {
    api::QsReadLogicalDriveSector read(0, 16, 0, 2);
    Bytes reply(32);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<BYTE>(i);
    read.ProcessResponse(reply.data(), 0, 32);
    EXPECT_EQ(read.GetResponseData(), reply);
    EXPECT_EQ(read.GetResponseText(),
              L"0000:  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\r\n"
              L"0010:  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F");
}

}  // namespace
