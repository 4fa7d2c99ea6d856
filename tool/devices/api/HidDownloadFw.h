#pragma once
// The boot loader's firmware download ("ZOVA"): the image goes to the device in the data phase,
// its size in bytes 1-4 of the block (big-endian).

#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

class HidDownloadFw final : public QsApiT<_QS_HID_CDB::_CDBHIDDOWNLOAD> {
public:
    // The text names the image (a file, else a resource of the tool); an image that does not
    // load leaves the command without data.
    explicit HidDownloadFw(const std::wstring& image);
    HidDownloadFw(const BYTE* data, UINT size);

    void PrepareCommand() override;
};

}  // namespace api
