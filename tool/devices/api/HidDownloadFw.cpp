/*
 * Sends an image to the boot loader: the constructors hand the bytes to the command data, and
 * PrepareCommand derives both the transfer size and the block's size field from what is stored.
 */
#include "tool/devices/api/HidDownloadFw.h"

#include "platform/kernel/Bytes.h"
#include "tool/devices/api/QsFwComponent.h"

namespace api {

HidDownloadFw::HidDownloadFw(const std::wstring& image)
    : QsApiT(familyHidZova, directionToDevice, L"DownloadFw") {
    QsFwComponent component(image, QsFwComponent::sourceFileThenResource, 0);
    // A failed load passes size 0, whatever GetData returns then.
    SetCommandData(component.GetData(), component.GetLoadError() ? 0 : component.GetDataSize());
}

HidDownloadFw::HidDownloadFw(const BYTE* data, UINT size)
    : QsApiT(familyHidZova, directionToDevice, L"DownloadFw") {
    SetCommandData(data, size);
}

void HidDownloadFw::PrepareCommand() {
    m_cdb = {};
    m_cdb.command = _QS_HID_CDB::zovaDownloadFw;
    m_transferSize = static_cast<UINT>(m_commandData.size());
    // An image of 0x12345 bytes is stored as 00 01 23 45.
    platform::storeBe32(m_cdb.transferSize, m_transferSize);
    SetTag(0);
}

}  // namespace api
