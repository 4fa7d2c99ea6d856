/*
 * These tests feed generated firmware images to QsFwComponent and check what it makes of them:
 * file type, payload, versions, tag and load error. Images reach it in two ways: the Image helper
 * registers bytes as a program resource, and the ImageFiles fixture writes them to a temporary
 * folder. Recognition and version reading are table-driven, so a new format usually means one more
 * table row. The rest pins down the mapping from file name to resource id, the choice between file
 * and resource, the state after a failed load, and QsVersionInfo's number handling.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <fstream>

#include "platform/desktop/Resources.h"
#include "platform/kernel/Utf8.h"
#include "testsupport/TempDir.h"
#include "sim/usb/FirmwareImageBuilder.h"
#include "tool/devices/api/QsFwComponent.h"

namespace {

using testimages::FirmwareImageBuilder;
namespace fs = std::filesystem;

// Loads an image through the program's resources, as the tool loads embedded images.
class Image {
public:
    // The id must be the one ResourceIdOf derives from the component's name: firmware.sb gives
    // 6001. With another id or file name here the load would not find the bytes.
    explicit Image(const std::vector<BYTE>& bytes)
        : m_resource(QsFwComponent::resourceType, 6001, 0, bytes),
          component(L"Profiles\\Sim\\firmware.sb", QsFwComponent::sourceResource) {}

private:
    // Declared ahead of the component because members are constructed in declaration order: the
    // resource has to be registered before the component's constructor looks it up.
    platform::desktop::ResourceRegistration m_resource;

public:
    QsFwComponent component;
};

struct TypeCase {
    const char* name;
    std::vector<BYTE> bytes;
    QsFwComponent::FileType type;
    const wchar_t* typeName;
    // Bytes in front of the payload. The test expects the data size to be the image size less this
    // offset.
    DWORD payloadOffset;
    const wchar_t* product;
    const wchar_t* component;
    // 0xFFFF is what an image without a tag reports.
    WORD tag;

    // Names the case in test listings.
    friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }
};

class ImageTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(ImageTypes, AreRecognisedWithTheirVersions) {
    const TypeCase& c = GetParam();
    Image image(c.bytes);
    const QsFwComponent& fw = image.component;
    // An assertion, not an expectation: after a failed load GetData() is null, and the check of
    // the first payload byte below would dereference it.
    ASSERT_EQ(fw.GetLoadError(), ERROR_SUCCESS);
    EXPECT_EQ(fw.GetFileType(), c.type);
    EXPECT_EQ(fw.GetFileTypeParameter().ToString(), c.typeName);
    EXPECT_EQ(fw.GetPayloadOffset(), c.payloadOffset);
    EXPECT_EQ(fw.GetDataSize(), c.bytes.size() - c.payloadOffset);
    // GetData() points at the payload, past any header, so its first byte is compared with the
    // image byte at the offset.
    EXPECT_EQ(fw.GetData()[0], c.bytes[c.payloadOffset]);
    EXPECT_EQ(fw.GetProductVersion().ToString(), c.product);
    EXPECT_EQ(fw.GetComponentVersion().ToString(), c.component);
    EXPECT_EQ(fw.GetTag(), c.tag);
}

// JORV appears in both 8300 and 8200 rows, so that marker alone does not settle the family. An
// 8100 payload starts right after the five-byte marker: at 7 + 5 = 12 in Marker8100, and at 56 + 5
// = 61 in Text8100, whose text is 56 bytes long. There the absent revision of 5.6 reads as 0, and
// 65539 is kept in 16 bits, giving 3. Fields are padded to three digits but not cut, hence
// 9999.000.010.
INSTANTIATE_TEST_SUITE_P(
    QsFwComponent, ImageTypes,
    testing::Values(
        TypeCase{"Jorv8300", FirmwareImageBuilder::family8300("JORV", 2, 15, 7, 100).bytes(),
                 QsFwComponent::FileType_8300_Jorv, L"FileType_8300_Jorv", 0, L"002.015.007",
                 L"004.005.006", 0xFFFF},
        TypeCase{"Rsrc8300", FirmwareImageBuilder::family8300("RSRC", 2, 15, 7).bytes(),
                 QsFwComponent::FileType_8300_Rsrc, L"FileType_8300_Rsrc", 0, L"000.000.000",
                 L"000.000.000", 0xFFFF},
        TypeCase{"JorvWithoutZelkIs8200", FirmwareImageBuilder::family8200("JORV", 1, 200, 3, 0x1234, 100).bytes(),
                 QsFwComponent::FileType_8200_Jorv, L"FileType_8200_Jorv", 0, L"001.200.003",
                 L"001.002.003", 0x1234},
        TypeCase{"Rsrc8200", FirmwareImageBuilder::family8200("RSRC", 9999, 0, 10, 7).bytes(),
                 QsFwComponent::FileType_8200_Rsrc, L"FileType_8200_Rsrc", 0, L"9999.000.010",
                 L"001.002.003", 7},
        TypeCase{"MarkerPrefixMatches", FirmwareImageBuilder::family8200("\x1AJOR", 1, 0, 0, 1).bytes(),
                 QsFwComponent::FileType_8200_Jorv, L"FileType_8200_Jorv", 0, L"001.000.000",
                 L"001.002.003", 1},
        TypeCase{"TooShortFor8200", FirmwareImageBuilder(51).text(20, "JORV").bytes(),
                 QsFwComponent::FileType_Raw_Binary, L"FileType_Raw_Binary", 0, L"000.000.000",
                 L"000.000.000", 0xFFFF},
        TypeCase{"Marker8100", FirmwareImageBuilder(40).text(7, std::string_view("\x1A" "JORV", 5)).bytes(),
                 QsFwComponent::FileType_8100, L"FileType_8100", 12, L"000.000.000",
                 L"000.000.000", 0xFFFF},
        TypeCase{"Text8100",
                 FirmwareImageBuilder::family8100(
                     "Product Version: 5.6\r\nComponent Version:  10.020.65539\r\n", 30).bytes(),
                 QsFwComponent::FileType_8100, L"FileType_8100", 61, L"005.006.000",
                 L"010.020.003", 0xFFFF},
        TypeCase{"Raw", FirmwareImageBuilder(2000).bytes(), QsFwComponent::FileType_Raw_Binary,
                 L"FileType_Raw_Binary", 0, L"000.000.000", L"000.000.000", 0xFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QsFwComponent, AMarkerBeyondTheWindowIsNotSeen) {
    // The marker fills offsets 1020 to 1024, so its last byte lies just outside the 1024-byte
    // window and the image counts as raw.
    auto bytes = FirmwareImageBuilder(1100).text(1020, std::string_view("\x1A" "JORV", 5)).bytes();
    Image image(bytes);
    EXPECT_EQ(image.component.GetFileType(), QsFwComponent::FileType_Raw_Binary);
}

struct CutCase {
    const char* name;
    std::vector<BYTE> bytes;

    // Names the case in test listings.
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutVersionTexts : public testing::TestWithParam<CutCase> {};

// A version text that runs into the end of the searched window would make the reading look past
// it: the image is refused instead.
TEST_P(CutVersionTexts, FailCleanly) {
    Image image(GetParam().bytes);
    const QsFwComponent& fw = image.component;
    EXPECT_EQ(fw.GetLoadError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    // A refused image exposes nothing: even the type goes back to invalid, though the marker was
    // there to be found.
    EXPECT_EQ(fw.GetDataSize(), 0u);
    EXPECT_EQ(fw.GetData(), nullptr);
    EXPECT_EQ(fw.GetFileType(), QsFwComponent::FileType_Invalid);
    EXPECT_EQ(fw.GetProductVersion().ToString(), L"000.000.000");
}

// Puts the tail's last byte at offset 1023, the end of the window; the 16 characters of "Product
// Version:" start at 1008. The bytes added from 1024 on make the image continue, so the refusal
// comes from the window's end and not from the image's.
std::vector<BYTE> textAtWindowEnd(std::string_view tail) {
    FirmwareImageBuilder image = FirmwareImageBuilder::family8100("header\n", 10);
    image.text(1024 - tail.size(), tail);
    image.text(1024, "more bytes after the window");
    return image.bytes();
}

// A complete-looking 1.2.3 is refused too, since its last number touches the end and could go on
// beyond it. In the last row the image is shorter than the window, so the image's own end is the
// limit: 9 + 18 = 27 bytes.
INSTANTIATE_TEST_SUITE_P(
    QsFwComponent, CutVersionTexts,
    testing::Values(CutCase{"LabelAtTheEnd", textAtWindowEnd("Product Version:")},
                    CutCase{"NumberAtTheEnd", textAtWindowEnd("Product Version: 1.2.3")},
                    CutCase{"DotAtTheEnd", textAtWindowEnd("Component Version: 1.")},
                    CutCase{"ShortImageEndsInVersion",
                            FirmwareImageBuilder::family8100("", 4).text(9, "Product Version: 7").bytes()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QsFwComponent, ResourceIdsComeFromTheFileName) {
    // Only the part after the last separator counts, whether slash or backslash, even mixed in one
    // path. The extension matters (firmware.sb and firmware.rsc differ) and so does case. 0xFFFF
    // means that the name has no resource.
    const std::pair<const wchar_t*, WORD> cases[] = {
        {L"updater.sb", 6000},
        {L"C:\\Profiles\\Sim\\OsUpdate\\firmware.sb", 6001},
        {L"/opt/ostrel/Profiles\\Sim\\firmware.rsc", 6002},
        {L"OtpInit.sb", 6003},
        {L"OtpAccessPitc.8300.sb", 6010},
        {L"OtpAccessPitc.8370.sb", 6011},
        {L"OtpAccessPitc.8380.sb", 6012},
        {L"FIRMWARE.SB", 0xFFFF},
        {L"other.bin", 0xFFFF}};
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(QsFwComponent::ResourceIdOf(name), id) << platform::kernel::toUtf8(name);
    }
}

class ImageFiles : public testing::Test {
protected:
    std::wstring write(const std::string& name, const std::vector<BYTE>& bytes) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed to a component.
        std::ofstream(m_dir.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path(name);
    }
    // Only builds the path and creates nothing, so tests can also name files that do not exist.
    std::wstring path(const std::string& name) {
        return platform::kernel::fromUtf8((m_dir.path() / name).string());
    }
    testsupport::TempDir m_dir;
};

TEST_F(ImageFiles, AreReadWhole) {
    auto bytes = FirmwareImageBuilder::family8200("JORV", 3, 4, 5, 0x22).bytes();
    QsFwComponent fw(write("firmware.sb", bytes), QsFwComponent::sourceFile);
    EXPECT_EQ(fw.GetLoadError(), ERROR_SUCCESS);
    EXPECT_EQ(fw.GetDataSize(), bytes.size());
    EXPECT_EQ(fw.GetProductVersion().ToString(), L"003.004.005");
    EXPECT_EQ(fw.GetName(), path("firmware.sb"));
}

// The file carries major version 1 and the resource 2, so the major number tells which source was
// read. Modes 1 and 3 take the resource although the file exists.
TEST_F(ImageFiles, SourceModesDecideWhereToLook) {
    auto fileBytes = FirmwareImageBuilder::family8200("JORV", 1, 1, 1, 1).bytes();
    auto resourceBytes = FirmwareImageBuilder::family8200("JORV", 2, 2, 2, 2).bytes();
    std::wstring file = write("updater.sb", fileBytes);
    platform::desktop::ResourceRegistration resource(QsFwComponent::resourceType, 6000, 0,
                                                     resourceBytes);
    EXPECT_EQ(QsFwComponent(file, 0).GetProductVersion().GetMajor(), 1);
    EXPECT_EQ(QsFwComponent(file, 1).GetProductVersion().GetMajor(), 2);
    EXPECT_EQ(QsFwComponent(file, 2).GetProductVersion().GetMajor(), 1);
    EXPECT_EQ(QsFwComponent(file, 3).GetProductVersion().GetMajor(), 2);
    // Mode 0 prefers the file but falls back to the resource, whose id still comes from the name
    // after the last backslash.
    EXPECT_EQ(QsFwComponent(path("missing\\updater.sb"), 0).GetProductVersion().GetMajor(), 2);
    QsFwComponent unknown(file, 4);
    EXPECT_EQ(unknown.GetLoadError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(unknown.GetDataSize(), 0u);
}

// ERROR_OPEN_FAILED means no source was found: no such file and no resource registered here, or a
// name without a resource id. ERROR_INVALID_DATA means there was nothing usable, as with an empty
// file or a component that was never given one.
TEST_F(ImageFiles, FailuresLeaveAnEmptyImage) {
    QsFwComponent missing(path("firmware.sb"), QsFwComponent::sourceFileThenResource);
    EXPECT_EQ(missing.GetLoadError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
    EXPECT_EQ(missing.GetData(), nullptr);
    QsFwComponent empty(write("empty.bin", {}), QsFwComponent::sourceFile);
    EXPECT_EQ(empty.GetLoadError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    QsFwComponent other(path("other.bin"), QsFwComponent::sourceResource);
    EXPECT_EQ(other.GetLoadError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
    QsFwComponent defaults;
    EXPECT_EQ(defaults.GetLoadError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(defaults.GetTag(), 0xFFFF);
    EXPECT_EQ(defaults.GetFileType(), QsFwComponent::FileType_Invalid);
}

TEST(QsVersionInfo, DecodesPackedBcdAndFormats) {
    QsVersionInfo version;
    // With the flag set, each half-byte is a decimal digit and the byte at the lower address comes
    // first: 0, 1, 2, 3 reads as 123. The revision below is set without it and stays plain 42.
    version.SetMajor(0x2301, true);  // bytes 01 23 in memory
    version.SetMinor(0x0000, true);
    version.SetRevision(42);
    EXPECT_EQ(version.ToString(), L"123.000.042");
    // FormatFields takes its numbers as arguments and pads only as the format asks, unlike
    // ToString with its three digits.
    EXPECT_EQ(QsVersionInfo::FormatFields(L"%d-%d-%d", 1, 2, 3), L"1-2-3");
    version.Clear();
    EXPECT_EQ(version.ToString(), L"000.000.000");
}

}  // namespace
