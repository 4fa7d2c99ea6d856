/*
 * Sends commands to a HID device and turns each outcome into a result code and a readable text.
 * DownloadPitc wraps the loaded image in a download command and passes it through SendCommand,
 * which keeps status, sense and text for the getters until the next command.
 */
#include "tool/devices/QsPitc.h"

#include "platform/desktop/SystemMessages.h"
#include "platform/kernel/Format.h"
#include "tool/devices/HidDevice.h"
#include "tool/devices/api/HidDownloadFw.h"
#include "tool/devices/api/HidRequestSense.h"

using platform::kernel::formatW;

QsPitc::QsPitc(HidDevice& device, const std::wstring& image, int sourceMode, WORD language)
    : m_device(device), m_image(image, sourceMode, language) {}

DWORD QsPitc::DownloadPitc(const Device::NotifyFunctor& progress) {
    if (DWORD error = m_image.GetLoadError()) return error;
    api::HidDownloadFw download(m_image.GetData(), m_image.GetDataSize());
    // The listener is registered only for this one command, so progress is not called for commands
    // sent later.
    const auto listener = m_device.Register(progress);
    const DWORD result = SendCommand(download);
    m_device.Unregister(listener);
    return result;
}

DWORD QsPitc::SendCommand(api::QsApi& command) {
    BYTE status = 0;
    m_sense = 0;
    // A timeout of 0 means none was set and leaves the command its own.
    if (m_timeout != 0) command.SetTimeout(m_timeout);
    const DWORD error = m_device.SendCommand(command, &status);
    m_status = status;
    if (error) {
        wchar_t message[260] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, message, 260,
                       nullptr);
        m_responseText = formatW(L"Error: SendCommand(%s) failed. (%d)\r\n", command.GetName().c_str(),
                                 static_cast<int>(error));
        m_responseText += message;
        return error;
    }
    m_responseText = command.GetResponseText();
    if (m_responseText.empty()) m_responseText = L"OK";
    if (status == 0) return ERROR_SUCCESS;

    m_responseText += command.ResponseString();
    api::HidPitcRequestSense sense;
    if (m_timeout != 0) sense.SetTimeout(m_timeout);
    // The sense request goes straight to the device, not through this method, so m_status keeps
    // the failed command's status. If the request itself fails, its error is the result.
    DWORD result = m_device.SendCommand(sense);
    if (result == ERROR_SUCCESS) {
        m_responseText += formatW(L"\r\n%s", sense.GetResponseText().c_str());
        m_sense = sense.GetSenseCode();
        // A failed status without a sense code is still a failure: the status is the result.
        result = m_sense != 0 ? m_sense : status;
    }
    return result;
}
