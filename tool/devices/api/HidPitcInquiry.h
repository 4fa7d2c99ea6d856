/*
 * Declares an inquiry that keeps a separate decoded result for each of its pages. PrepareCommand
 * resets the result of the selected page, ProcessResponse fills it, and the getters or
 * GetResponseText read it afterwards.
 */
#pragma once
// The programming image's inquiry ("PITC"): page 1 its id and version, page 2 a sense text,
// page 3 an OTP register, page 4 a persistent register (big-endian fields).

#include <string>

#include "tool/devices/api/HidInfoCommand.h"
#include "tool/devices/api/QsVersionInfo.h"

namespace api {

class HidPitcInquiry final : public HidInfoCommand {
public:
    enum InfoPage : BYTE {
        InfoPage_Pitc = 1,
        InfoPage_PitcSense = 2,
        InfoPage_OtpReg = 3,
        InfoPage_PersistentReg = 4,
    };
    // ProcessResponse fills this with a positional initializer list, so reordering or inserting
    // fields would shift the values.
    struct OtpRegister {
        DWORD address = 0;
        BYTE lockBit = 0;
        BYTE otpBank = 0;
        BYTE otpWord = 0;
        bool locked = false;
        bool shadowed = false;
    };
    struct PersistentRegister {
        DWORD address = 0;
        DWORD value = 0;
    };
    // Serves both as the transfer size of the sense page and as the limit of the search for the
    // terminating zero.
    static constexpr std::size_t senseTextSize = 64;

    explicit HidPitcInquiry(const std::wstring& parameters);
    HidPitcInquiry(BYTE infoPage, DWORD infoParam);

    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    void PrepareCommand() override;
    const std::wstring& GetResponseText() override;

    // The getters return the stored results without checking the page, so a default value can also
    // mean that the page was not asked for.
    DWORD GetPitcId() const { return m_pitcId; }
    const QsVersionInfo& GetPitcVersion() const { return m_pitcVersion; }
    const std::wstring& GetSenseText() const { return m_senseText; }
    const OtpRegister& GetOtpRegister() const { return m_otp; }
    const PersistentRegister& GetPersistentRegister() const { return m_persistent; }

private:
    DWORD m_pitcId = 0;
    QsVersionInfo m_pitcVersion;
    std::wstring m_senseText;
    OtpRegister m_otp;
    PersistentRegister m_persistent;
};

}  // namespace api
