#pragma once
// What the boot loader's and the programming image's inquiries share: an information page and a
// 32-bit parameter, set from a parameter text ("InfoPage:" by the page's name, "InfoParam:") or
// from values, and laid out in the block as code, page, parameter (big-endian).

#include <map>
#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

class HidInfoCommand : public QsApiT<_QS_HID_CDB::_CDBHIDINFO> {
public:
    void ParseCdb() override;

    property::ParameterT<unsigned char> m_infoPage;
    property::ParameterT<unsigned int> m_infoParam;

protected:
    using PageNames = std::map<unsigned char, std::wstring>;

    // From a parameter text.
    HidInfoCommand(BYTE family, BYTE code, PageNames pages, const std::wstring& parameters);
    HidInfoCommand(BYTE family, BYTE code, PageNames pages, BYTE infoPage, DWORD infoParam);

    // Clears the block and lays out code, page and parameter; the tag goes back to 0.
    void FillBlock();

private:
    void RegisterParameters(PageNames pages);

    BYTE m_code;
};

}  // namespace api
