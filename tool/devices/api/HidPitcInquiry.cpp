/*
 * Queries one information page of the programming image, decodes the fixed-size reply into the
 * result that belongs to the page, and formats it as text. The page parameter selects the transfer
 * size, the result that is reset, the decoding and the wording, so it must not change between
 * preparing the command and reading its answer. A page outside the four known ones transfers
 * nothing and yields an error text.
 */
#include "tool/devices/api/HidPitcInquiry.h"

#include <algorithm>

#include "platform/kernel/Bytes.h"
#include "platform/kernel/Format.h"

namespace api {

using platform::kernel::formatW;

namespace {

// These sizes are also the minimum ProcessResponse accepts, so they must cover the offsets it
// reads. Page 1 takes 10 bytes: a 4-byte id and three 2-byte version parts. 0 marks an unknown
// page.
UINT pageSize(BYTE page) {
    switch (page) {
    case HidPitcInquiry::InfoPage_Pitc: return 10;
    case HidPitcInquiry::InfoPage_PitcSense: return HidPitcInquiry::senseTextSize;
    case HidPitcInquiry::InfoPage_OtpReg: return 12;
    case HidPitcInquiry::InfoPage_PersistentReg: return 8;
    default: return 0;
    }
}

const wchar_t* flag(bool value) { return value ? L"true" : L"false"; }

}  // namespace

namespace {

const std::map<unsigned char, std::wstring> pages = {{HidPitcInquiry::InfoPage_Pitc, L"InfoPage_Pitc"},
                                                     {HidPitcInquiry::InfoPage_PitcSense, L"InfoPage_PitcSense"},
                                                     {HidPitcInquiry::InfoPage_OtpReg, L"InfoPage_OtpReg"},
                                                     {HidPitcInquiry::InfoPage_PersistentReg, L"InfoPage_PersistentReg"}};

}  // namespace

HidPitcInquiry::HidPitcInquiry(const std::wstring& parameters)
    : HidInfoCommand(familyHidPitc, _QS_HID_CDB::pitcInquiry, pages, parameters) {
    // The page has been parsed by the base constructor at this point; the transfer size depends on
    // it.
    HidPitcInquiry::PrepareCommand();
}

HidPitcInquiry::HidPitcInquiry(BYTE infoPage, DWORD infoParam)
    : HidInfoCommand(familyHidPitc, _QS_HID_CDB::pitcInquiry, pages, infoPage, infoParam) {
    HidPitcInquiry::PrepareCommand();
}

void HidPitcInquiry::PrepareCommand() {
    FillBlock();
    m_transferSize = pageSize(m_infoPage.m_value);
    // Resets just the result of the page about to be asked for. Results of other pages keep what
    // an earlier use of the same object left in them.
    switch (m_infoPage.m_value) {
    case InfoPage_Pitc:
        m_pitcId = 0;
        m_pitcVersion = QsVersionInfo();
        break;
    case InfoPage_PitcSense: m_senseText.clear(); break;
    case InfoPage_OtpReg: m_otp = OtpRegister(); break;
    case InfoPage_PersistentReg: m_persistent = PersistentRegister(); break;
    default: break;
    }
}

void HidPitcInquiry::ProcessResponse(const BYTE* data, UINT, UINT count) {
    // The answer lies at the start of the data; a phase too short for it leaves the results.
    if (!data || m_transferSize == 0 || count < m_transferSize) {
        return;
    }
    switch (m_infoPage.m_value) {
    case InfoPage_Pitc:
        m_pitcId = platform::loadBe32(data);
        // The version parts follow the id at offsets 4, 6 and 8; the bytes 00 02 00 01 00 05 pass
        // 2, 1 and 5.
        m_pitcVersion = QsVersionInfo(platform::loadBe16(data + 4), platform::loadBe16(data + 6),
                                      platform::loadBe16(data + 8));
        break;
    case InfoPage_PitcSense: {
        // An 8-bit text, up to its first zero byte.
        const BYTE* end = std::find(data, data + senseTextSize, 0);
        // Each byte becomes one wide character, with no code page conversion. Without a zero byte,
        // find returns the end of the range and all 64 bytes are taken.
        m_senseText.assign(data, end);
        break;
    }
    case InfoPage_OtpReg:
        // The values are matched to the fields by position, so this list must follow the
        // declaration order of OtpRegister. Bytes 9 to 11 of the 12 are not used; any nonzero flag
        // byte counts as true.
        m_otp = {platform::loadBe32(data), data[4], data[5], data[6], data[7] != 0, data[8] != 0};
        break;
    case InfoPage_PersistentReg:
        m_persistent = {platform::loadBe32(data), platform::loadBe32(data + 4)};
        break;
    default: break;
    }
}

const std::wstring& HidPitcInquiry::GetResponseText() {
    const DWORD parameter = m_infoParam.m_value;
    switch (m_infoPage.m_value) {
    case InfoPage_Pitc:
        m_responseText = formatW(L"PITC ID: 0x%08X\r\n", m_pitcId);
        m_responseText += formatW(L"PITC Version: %s\r\n", m_pitcVersion.ToString().c_str());
        break;
    case InfoPage_PitcSense:
        // The reply holds text alone, so the number shown is the parameter that was sent with the
        // inquiry.
        m_responseText = formatW(L"PITC Sense: %s(0x%08X)\r\n", m_senseText.c_str(), parameter);
        break;
    case InfoPage_OtpReg:
        m_responseText = formatW(L"OTP Register: %d\r\n", parameter);
        m_responseText += formatW(L" Address: 0x%08X\r\n", m_otp.address);
        m_responseText += formatW(L" Lock Bit: 0x%02X\r\n", m_otp.lockBit);
        m_responseText += formatW(L" OTP Bank: 0x%02X\r\n", m_otp.otpBank);
        m_responseText += formatW(L" OTP Word: 0x%02X\r\n", m_otp.otpWord);
        m_responseText += formatW(L" Locked: %s\r\n", flag(m_otp.locked));
        m_responseText += formatW(L" Shadowed: %s\r\n", flag(m_otp.shadowed));
        break;
    case InfoPage_PersistentReg:
        m_responseText = formatW(L"Persistent Register: %d\r\n", parameter);
        m_responseText += formatW(L" Address: 0x%08X\r\n", m_persistent.address);
        m_responseText += formatW(L" Value: 0x%08X\r\n", m_persistent.value);
        break;
    default:
        // Reached when the page is none of the enum values, for example 5, which prints as 0x05.
        m_responseText = formatW(L"Invalid Inquiry InfoPage.(0x%02X)", m_infoPage.m_value);
        break;
    }
    return m_responseText;
}

}  // namespace api
