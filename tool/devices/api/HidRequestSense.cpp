/*
 * Fetches a 4-byte sense code and turns it into a message. The shared base does all the work; the
 * two derived classes choose the family, the command code and the table of texts. ProcessResponse
 * stores the code, and GetResponseText looks it up on each call.
 */
#include "tool/devices/api/HidRequestSense.h"

#include <algorithm>
#include <iterator>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"

namespace api {

namespace {

// Used both as the size requested and as the least a reply must hold, so the two cannot drift
// apart.
constexpr UINT senseCodeSize = 4;

// Each text is used as a format string with the sense code as its sole argument, so a new entry
// needs exactly one 32-bit placeholder.
const HidRequestSense::SenseText zovaTexts[] = {
    {0x00000000, L"Sense Code (0x%08X) - No Errors.\r\n"},
    {0x00000001, L"Sense Code (0x%08X) - Invalid CBW.\r\n"},
    {0x00000002, L"Sense Code (0x%08X) - Invalid CDB command.\r\n"},
    {0x00010001, L"Sense Code (0x%08X) - Invalid Inquiry Page.\r\n"},
    {0x00020001, L"Sense Code (0x%08X) - Firmware Download invalid length.\r\n"},
    {0x00020002, L"Sense Code (0x%08X) - ROM Loader invalid command.\r\n"},
    {0x00020003, L"Sense Code (0x%08X) - ROM Loader decryption failure.\r\n"},
};

// The lookup compares the whole 32-bit code, so one text may need several entries: "Buffer
// overflow" stands under both 0x00130011 and 0x00140011.
const HidRequestSense::SenseText pitcTexts[] = {
    {0x00000000, L"Sense Code (0x%08X) - No Errors.\r\n"},
    {0x00000001, L"Sense Code (0x%08X) - Invalid CBW.\r\n"},
    {0x00000002, L"Sense Code (0x%08X) - Invalid CDB command.\r\n"},
    {0x00120001, L"Sense Code (0x%08X) - Invalid Inquiry page.\r\n"},
    {0x00120202, L"Sense Code (0x%08X) - No Sense info.\r\n"},
    {0x00120302, L"Sense Code (0x%08X) - Invalid OTP register.\r\n"},
    {0x00120303, L"Sense Code (0x%08X) - OTP Info is protected.\r\n"},
    {0x00130010, L"Sense Code (0x%08X) - Invalid address.\r\n"},
    {0x00140010, L"Sense Code (0x%08X) - Invalid address.\r\n"},
    {0x00130011, L"Sense Code (0x%08X) - Buffer overflow.\r\n"},
    {0x00140011, L"Sense Code (0x%08X) - Buffer overflow.\r\n"},
    {0x00130012, L"Sense Code (0x%08X) - Access denied.\r\n"},
    {0x00140012, L"Sense Code (0x%08X) - Access denied.\r\n"},
};

}  // namespace

// The table is kept as a pointer and a count, not copied, so it must outlive the command; the
// tables above last as long as the program. m_code is set before the body runs, as PrepareCommand
// needs it.
HidRequestSense::HidRequestSense(BYTE family, BYTE code, const SenseText* texts,
                                 std::size_t textCount)
    : QsApiT(family, directionFromDevice, L"RequestSense"), m_code(code), m_texts(texts),
      m_textCount(textCount) {
    HidRequestSense::PrepareCommand();
}

void HidRequestSense::PrepareCommand() {
    m_cdb = {};
    m_cdb.command = m_code;
    SetTag(0);
    m_transferSize = senseCodeSize;
}

void HidRequestSense::ProcessResponse(const BYTE* data, UINT, UINT count) {
    // The code lies at the start of the data; a shorter phase leaves it as it was.
    if (data && count >= senseCodeSize) {
        // Little-endian, unlike the fields of the command blocks: the bytes 01 00 02 00 give
        // 0x00020001, the invalid download length.
        m_senseCode = platform::loadLe32(data);
    }
}

const std::wstring& HidRequestSense::GetResponseText() {
    const SenseText* end = m_texts + m_textCount;
    const SenseText* found = std::find_if(m_texts, end, [this](const SenseText& text) {
        return text.code == m_senseCode;
    });
    // A code missing from the table still gets a text with its number, so 0x00000003 prints as
    // "Sense Code (0x00000003) - Unknown."
    const wchar_t* format = found == end ? L"Sense Code (0x%08X) - Unknown.\r\n" : found->format;
    m_responseText = platform::kernel::formatW(format, m_senseCode);
    return m_responseText;
}

// The parameter text is ignored, as this command has no parameters. std::size ties the count to
// the table, so added entries are found without further changes.
HidZovaRequestSense::HidZovaRequestSense(const std::wstring&)
    : HidRequestSense(familyHidZova, _QS_HID_CDB::zovaRequestSense, zovaTexts,
                      std::size(zovaTexts)) {}

HidPitcRequestSense::HidPitcRequestSense(const std::wstring&)
    : HidRequestSense(familyHidPitc, _QS_HID_CDB::pitcRequestSense, pitcTexts,
                      std::size(pitcTexts)) {}

}  // namespace api
