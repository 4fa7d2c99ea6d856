#pragma once
// The boot loader's inquiry ("ZOVA"): page 1 the chip (id, revision, ROM version, loader
// protocol version, four 16-bit little-endian values), page 2 the programming image's status,
// page 3 the security configuration (32-bit little-endian each). Each getter answers its
// default unless its page was the one asked for.

#include <string>

#include "tool/devices/api/HidInfoCommand.h"

namespace api {

class HidInquiry final : public HidInfoCommand {
public:
    enum InfoPage : BYTE {
        InfoPage_Chip = 1,
        InfoPage_PitcStatus = 2,
        InfoPage_secConfig = 3,
    };

    explicit HidInquiry(const std::wstring& parameters);
    HidInquiry(BYTE infoPage, DWORD infoParam);

    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    void PrepareCommand() override;
    const std::wstring& GetResponseText() override;

    WORD GetChipId() const { return chipValue(0); }
    WORD GetChipRevision() const { return chipValue(1); }
    WORD GetRomVersion() const { return chipValue(2); }
    WORD GetRomLoaderProtocolVersion() const { return chipValue(3); }
    INT32 GetPitcStatus() const {
        return m_infoPage.m_value == InfoPage_PitcStatus ? static_cast<INT32>(m_pitcStatus) : -1;
    }
    INT32 GetSecConfig() const {
        return m_infoPage.m_value == InfoPage_secConfig ? static_cast<INT32>(m_secConfig) : -1;
    }

private:
    WORD chipValue(int index) const {
        return m_infoPage.m_value == InfoPage_Chip ? m_chip[index] : 0;
    }

    WORD m_chip[4] = {};
    DWORD m_pitcStatus = 0;
    DWORD m_secConfig = 0;
};

}  // namespace api
