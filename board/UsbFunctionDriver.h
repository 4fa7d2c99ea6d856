#pragma once
// "PCU0:", the meter's USB function towards a host, as two SOCK_SEQPACKET sockets in the run
// folder: "usb" is the control pipe (one packet is one transfer; a host connecting is an attach,
// its going away a detach; one host at a time) and "usb-stream" the stream pipe, which a host that
// wants stream lines connects to as well.
//
// The first open of the device is the control pipe; a handle becomes the stream pipe by request
// 3002 with value 1. Requests: 3000 (device mode, recorded), 3001 (the data event, signalled while
// a host packet waits), 3002 (stream pipe), 3003 (the attach and the detach event, auto-reset).
// Event handles are the caller's to close.
//
// A host's packets show on the data event only after the wait that took its attach, so that the
// meter never reads a command from a host it does not yet know as attached. A host going away
// reads as 0 bytes, after which the detach event is signalled: a read never fails for it.
//
// The data event watches the attached host's socket itself: a thread that waits on it sleeps on
// the socket and reads the packet when it wakes, with no thread between to watch for it (one
// wake-up per command instead of three). The driver's own thread accepts hosts and drains what
// a host sends on the stream pipe.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/PortNames.h"
#include "platform/desktop/UniqueFd.h"
#include "platform/kernel/Devices.h"

namespace board {

using platform::desktop::NameIdentity;
using platform::desktop::UniqueFd;

class UsbFunctionDriver final : public platform::kernel::StreamDriver,
                                public std::enable_shared_from_this<UsbFunctionDriver> {
public:
    static constexpr const char* controlName = "usb";
    static constexpr const char* streamName = "usb-stream";
    // How long a write waits for a host that does not read.
    static constexpr int writeTimeoutMs = 100;

    // Creates both sockets in `runDir` (owner-only); null with `error` set when a name is taken
    // (see PortNames.h) or a socket cannot be made.
    static std::shared_ptr<UsbFunctionDriver> create(const std::filesystem::path& runDir,
                                                     std::string& error);
    // Stops accepting hosts, drops them and removes the two names.
    ~UsbFunctionDriver() override;

    std::shared_ptr<platform::kernel::OpenFile> open(DWORD access, DWORD shareMode) override;

    const std::filesystem::path& controlPath() const { return m_controlPath; }
    const std::filesystem::path& streamPath() const { return m_streamPath; }
    // The last value of request 3000 and how many times it came.
    DWORD lastDeviceMode() const { return m_lastDeviceMode; }
    unsigned deviceModeCount() const { return m_deviceModeCount; }

    // For the open files.
    BOOL readControl(void* buffer, DWORD size, DWORD* bytesRead);
    BOOL writeControl(const void* buffer, DWORD size, DWORD* bytesWritten);
    BOOL writeStream(const void* buffer, DWORD size, DWORD* bytesWritten);
    void setDeviceMode(DWORD value);
    HANDLE newDataEventHandle();
    void newChangeEventHandles(HANDLE& attach, HANDLE& detach);

    class ChangeEvent;
    class DataSignal;

private:
    UsbFunctionDriver(std::filesystem::path controlPath, std::filesystem::path streamPath);
    bool listen(std::string& error);
    void serve();
    void wake();
    bool attachTaken() const;
    void acceptControl();
    void acceptStream();
    void acceptStreamLocked();
    void drainStream();
    // After a read: keeps the data event signalled while the rest of a packet waits and notices a
    // host that went away. With m_mutex held.
    void settleControl();
    // With m_mutex held: the host hung up and nothing it sent is left to read.
    bool controlGoneLocked() const;
    void hangUp();

    const std::filesystem::path m_controlPath;
    const std::filesystem::path m_streamPath;
    UniqueFd m_controlListener;
    UniqueFd m_streamListener;
    NameIdentity m_controlIdentity;
    NameIdentity m_streamIdentity;
    // Wakes the service thread: to stop, or to watch a stream host accepted elsewhere.
    UniqueFd m_wakeFd;
    std::shared_ptr<DataSignal> m_dataSignal;
    std::shared_ptr<ChangeEvent> m_attachEvent;
    std::shared_ptr<ChangeEvent> m_detachEvent;

    std::mutex m_mutex;
    // The attached host's connection, and the stream connection; shared with writers in progress.
    std::shared_ptr<UniqueFd> m_control;
    std::shared_ptr<UniqueFd> m_stream;
    // The rest of a packet longer than the reader's buffer.
    std::vector<char> m_partial;
    std::size_t m_partialOffset = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<DWORD> m_lastDeviceMode{0};
    std::atomic<unsigned> m_deviceModeCount{0};
    std::thread m_service;
};

}  // namespace board
