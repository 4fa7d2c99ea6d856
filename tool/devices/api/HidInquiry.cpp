/*
 * Asks the boot loader for one information page and turns the reply into values and text. The page
 * parameter steers each step: PrepareCommand picks the transfer size by it, ProcessResponse
 * decodes by it and GetResponseText words the result by it. The page must therefore stay the same
 * from preparing the command until its answer has been read.
 */
#include "tool/devices/api/HidInquiry.h"

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"

namespace api {

using platform::kernel::formatW;

namespace {

const std::map<unsigned char, std::wstring> pages = {{HidInquiry::InfoPage_Chip, L"InfoPage_Chip"},
                                                     {HidInquiry::InfoPage_PitcStatus, L"InfoPage_PitcStatus"},
                                                     {HidInquiry::InfoPage_secConfig, L"InfoPage_secConfig"}};

}  // namespace

HidInquiry::HidInquiry(const std::wstring& parameters)
    : HidInfoCommand(familyHidZova, _QS_HID_CDB::zovaInquiry, pages, parameters) {
    // The base constructor stores the parameters but builds no block, so the command is laid out
    // here, once the page is known.
    HidInquiry::PrepareCommand();
}

HidInquiry::HidInquiry(BYTE infoPage, DWORD infoParam)
    : HidInfoCommand(familyHidZova, _QS_HID_CDB::zovaInquiry, pages, infoPage, infoParam) {
    HidInquiry::PrepareCommand();
}

void HidInquiry::PrepareCommand() {
    FillBlock();
    // The chip page is four 16-bit values, 8 bytes; the others are one 32-bit value. An unknown
    // page also asks for 4 bytes, which ProcessResponse then ignores.
    m_transferSize = m_infoPage.m_value == InfoPage_Chip ? 8 : 4;
    // Results are cleared so that a reused command does not show the previous answer when the next
    // one fails or is too short.
    std::fill(std::begin(m_chip), std::end(m_chip), 0);
    m_pitcStatus = 0;
    m_secConfig = 0;
}

void HidInquiry::ProcessResponse(const BYTE* data, UINT, UINT count) {
    // The answer lies at the start of the data; a phase too short for it leaves the values.
    if (!data || count < m_transferSize) {
        return;
    }
    switch (m_infoPage.m_value) {
    case InfoPage_Chip:
        for (int i = 0; i < 4; ++i) {
            // For i = 1 this reads bytes 2 and 3; the bytes 34 12 give 0x1234.
            m_chip[i] = platform::loadLe16(data + i * 2);
        }
        break;
    case InfoPage_PitcStatus: m_pitcStatus = platform::loadLe32(data); break;
    case InfoPage_secConfig: m_secConfig = platform::loadLe32(data); break;
    default: break;
    }
}

const std::wstring& HidInquiry::GetResponseText() {
    switch (m_infoPage.m_value) {
    case InfoPage_Chip:
        m_responseText = formatW(L"Chip ID: 0x%04X\r\n", m_chip[0]);
        m_responseText += formatW(L"Chip Revision: 0x%04X\r\n", m_chip[1]);
        m_responseText += formatW(L"ROM Version: 0x%04X\r\n", m_chip[2]);
        m_responseText += formatW(L"ROM Loader Protocol Version: 0x%04X\r\n", m_chip[3]);
        break;
    case InfoPage_PitcStatus:
        if (m_pitcStatus == 0) {
            m_responseText = L"PITC Status: READY(0x00000000)";
        } else if (m_pitcStatus == 1) {
            m_responseText = L"PITC Status: NOT_READY(0x00000001)";
        } else {
            m_responseText = formatW(L"PITC Status: UNKNOWN(0x%08X)", m_pitcStatus);
        }
        break;
    case InfoPage_secConfig: {
        static const wchar_t* const names[] = {L"DISABLE", L"PAB", L"ENGINEERING", L"PRODUCTION"};
        // The value is unsigned, so one comparison bounds the index: 2 gives ENGINEERING, 4 gives
        // UNKNOWN(0x00000004).
        const wchar_t* name = m_secConfig < 4 ? names[m_secConfig] : L"UNKNOWN";
        m_responseText = formatW(L"ZOVA sec Config Status: %s(0x%08X)", name, m_secConfig);
        break;
    }
    default:
        m_responseText = formatW(L"Invalid Inquiry InfoPage.(0x%02X)", m_infoPage.m_value);
        break;
    }
    return m_responseText;
}

}  // namespace api
