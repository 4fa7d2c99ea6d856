#pragma once
// The request-sense commands of the boot loader ("ZOVA") and of the programming image ("PITC"):
// four bytes from the device, the sense code of the last failed command, little-endian, shown
// as one fixed line per known code.

#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

class HidRequestSense : public QsApiT<_QS_HID_CDB::_CDBHIDCMD> {
public:
    struct SenseText {
        DWORD code;
        const wchar_t* format;
    };

    void PrepareCommand() override;
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    const std::wstring& GetResponseText() override;

    DWORD GetSenseCode() const { return m_senseCode; }

protected:
    HidRequestSense(BYTE family, BYTE code, const SenseText* texts, std::size_t textCount);

private:
    BYTE m_code;
    const SenseText* m_texts;
    std::size_t m_textCount;
    DWORD m_senseCode = 0;
};

class HidZovaRequestSense final : public HidRequestSense {
public:
    explicit HidZovaRequestSense(const std::wstring& = {});
};

class HidPitcRequestSense final : public HidRequestSense {
public:
    explicit HidPitcRequestSense(const std::wstring& = {});
};

}  // namespace api
