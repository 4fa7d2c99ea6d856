#pragma once
// The operation a port panel keeps on its port while no profile operation runs. It does no device
// work: it shows what is connected to the port, and it answers the panel's Stop with a successful
// result, which is how the panel hands over from monitoring to the first operation of its list.

#include "tool/app/COperation.h"

class COpMonitor : public COperation {
public:
    COpMonitor(ostrel::OperationPanel* panel, std::shared_ptr<usb::Port> port);
    ~COpMonitor() override;

protected:
    BOOL InitInstance() override { return TRUE; }
    void OnOperationEvent(WPARAM event, LPARAM parameter) override;

private:
    // The port's device description; with `orNone`, "No device connected." when it is empty.
    std::wstring DeviceText(bool orNone) const;
    // Shows the text and brings the main bar to 0, the secondary bar hidden.
    void Report(const std::wstring& text);
};
