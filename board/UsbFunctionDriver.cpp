#include "board/UsbFunctionDriver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

namespace board {

using platform::desktop::claimSocketName;
using platform::desktop::identityOf;
using platform::desktop::removeIfSame;

using platform::kernel::waitLock;

namespace {

constexpr DWORD deviceModeCode = CTL_CODE(40000, 3000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD dataEventCode = CTL_CODE(40000, 3001, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD streamPipeCode = CTL_CODE(40000, 3002, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD changeEventsCode = CTL_CODE(40000, 3003, METHOD_BUFFERED, FILE_ANY_ACCESS);

std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Sends one packet, waiting at most `timeoutMs` for room. False with the last error set.
bool sendPacket(int fd, const void* data, std::size_t size, int timeoutMs) {
    const std::uint64_t deadline = nowMs() + static_cast<std::uint64_t>(timeoutMs);
    for (;;) {
        if (::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            SetLastError(errno == EMSGSIZE ? ERROR_INVALID_PARAMETER : ERROR_DEVICE_NOT_CONNECTED);
            return false;
        }
        const std::uint64_t now = nowMs();
        if (now >= deadline) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        pollfd entry{fd, POLLOUT, 0};
        ::poll(&entry, 1, static_cast<int>(deadline - now));
    }
}

UniqueFd listenOn(const std::filesystem::path& path, std::string& error) {
    sockaddr_un address{};
    if (path.native().size() >= sizeof address.sun_path) {
        error = "the socket path " + path.string() + " is too long";
        return {};
    }
    if (!claimSocketName(path, error)) return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The mode of the socket's inode becomes the mode of its name: owner-only from the start.
    if (!fd || ::fchmod(fd.get(), 0600) != 0 ||
        ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), 4) != 0) {
        error = "cannot make the socket " + path.string() + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

}  // namespace

// The data event: signalled while the attached host's socket has a packet or has hung up (once
// the wait that took the attach has given the socket to it), and while the rest of a long packet
// waits. Shared, since event handles can outlive the driver.
class UsbFunctionDriver::DataSignal final : public platform::kernel::DescriptorWaitable {
public:
    bool isSignalled() const override { return m_partial || DescriptorWaitable::isSignalled(); }
    // With waitLock() held.
    void setPartialLocked(bool partial) {
        m_partial = partial;
        if (partial) wakeWaiters();
    }

private:
    bool m_partial = false;
};

// Auto-reset. An attach holds the host's socket until a wait takes it; that wait gives the socket
// to the data event, so the host's packets show from then on.
class UsbFunctionDriver::ChangeEvent final : public platform::kernel::Waitable {
public:
    // Null `data` for the detach event.
    explicit ChangeEvent(std::shared_ptr<DataSignal> data) : m_data(std::move(data)) {}
    bool isSignalled() const override { return m_set; }
    void acquire() override {
        m_set = false;
        if (m_data) m_data->setDescriptorLocked(m_host);
    }
    // With waitLock() held; `host` is the socket an attach brings.
    void setLocked(int host = -1) {
        m_set = true;
        m_host = host;
        wakeWaiters();
    }
    // With waitLock() held: the host's socket closes before its attach has been taken.
    void forgetHostLocked() { m_host = -1; }

private:
    std::shared_ptr<DataSignal> m_data;
    bool m_set = false;
    int m_host = -1;
};

namespace {

class UsbPipeFile final : public platform::kernel::OpenFile {
public:
    explicit UsbPipeFile(std::shared_ptr<UsbFunctionDriver> driver) : m_driver(std::move(driver)) {}

    BOOL read(void* buffer, DWORD size, DWORD* bytesRead) override {
        if (m_stream) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return m_driver->readControl(buffer, size, bytesRead);
    }
    BOOL write(const void* buffer, DWORD size, DWORD* bytesWritten) override {
        return m_stream ? m_driver->writeStream(buffer, size, bytesWritten)
                        : m_driver->writeControl(buffer, size, bytesWritten);
    }
    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* bytesReturned) override {
        DWORD value = 0;
        const bool hasValue = in != nullptr && inSize >= sizeof value;
        if (hasValue) std::memcpy(&value, in, sizeof value);
        switch (code) {
            case deviceModeCode:
                if (!hasValue) break;
                m_driver->setDeviceMode(value);
                return TRUE;
            case dataEventCode: {
                if (out == nullptr || outSize < sizeof(HANDLE)) return insufficient();
                HANDLE event = m_driver->newDataEventHandle();
                std::memcpy(out, &event, sizeof event);
                *bytesReturned = sizeof event;
                return TRUE;
            }
            case streamPipeCode:
                if (!hasValue || value != 1) break;
                m_stream = true;
                return TRUE;
            case changeEventsCode: {
                if (out == nullptr || outSize < 2 * sizeof(HANDLE)) return insufficient();
                HANDLE events[2] = {};
                m_driver->newChangeEventHandles(events[0], events[1]);
                std::memcpy(out, events, sizeof events);
                *bytesReturned = sizeof events;
                return TRUE;
            }
            default:
                SetLastError(ERROR_NOT_SUPPORTED);
                return FALSE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

private:
    static BOOL insufficient() {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }

    std::shared_ptr<UsbFunctionDriver> m_driver;
    bool m_stream = false;
};

}  // namespace

UsbFunctionDriver::UsbFunctionDriver(std::filesystem::path controlPath,
                                     std::filesystem::path streamPath)
    : m_controlPath(std::move(controlPath)),
      m_streamPath(std::move(streamPath)),
      m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_dataSignal(std::make_shared<DataSignal>()),
      m_attachEvent(std::make_shared<ChangeEvent>(m_dataSignal)),
      m_detachEvent(std::make_shared<ChangeEvent>(nullptr)) {}

std::shared_ptr<UsbFunctionDriver> UsbFunctionDriver::create(const std::filesystem::path& runDir,
                                                             std::string& error) {
    std::shared_ptr<UsbFunctionDriver> driver(
        new UsbFunctionDriver(runDir / controlName, runDir / streamName));
    if (!driver->listen(error)) return nullptr;
    driver->m_service = std::thread([raw = driver.get()] { raw->serve(); });
    return driver;
}

bool UsbFunctionDriver::listen(std::string& error) {
    if (!m_wakeFd) {
        error = std::string("cannot make the USB port's wake-up: ") + std::strerror(errno);
        return false;
    }
    m_controlListener = listenOn(m_controlPath, error);
    if (!m_controlListener) return false;
    m_controlIdentity = identityOf(m_controlPath);
    m_streamListener = listenOn(m_streamPath, error);
    if (!m_streamListener) {
        removeIfSame(m_controlPath, m_controlIdentity);
        return false;
    }
    m_streamIdentity = identityOf(m_streamPath);
    return true;
}

UsbFunctionDriver::~UsbFunctionDriver() {
    m_stopping = true;
    wake();
    if (m_service.joinable()) m_service.join();
    {
        // The events can outlive the driver; the host's socket does not.
        std::lock_guard lock(waitLock());
        m_attachEvent->forgetHostLocked();
        m_dataSignal->setDescriptorLocked(-1);
    }
    removeIfSame(m_controlPath, m_controlIdentity);
    removeIfSame(m_streamPath, m_streamIdentity);
}

std::shared_ptr<platform::kernel::OpenFile> UsbFunctionDriver::open(DWORD, DWORD) {
    return std::make_shared<UsbPipeFile>(shared_from_this());
}

void UsbFunctionDriver::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd.get(), &one, sizeof one);
}

bool UsbFunctionDriver::attachTaken() const {
    std::lock_guard lock(waitLock());
    return m_dataSignal->descriptor() >= 0;
}

void UsbFunctionDriver::serve() {
    for (;;) {
        // A negative descriptor is left out of the poll.
        pollfd all[4] = {{m_wakeFd.get(), POLLIN, 0},
                         {m_controlListener.get(), POLLIN, 0},
                         {m_streamListener.get(), POLLIN, 0},
                         {-1, POLLIN, 0}};
        {
            std::lock_guard lock(m_mutex);
            if (m_stream) all[3].fd = m_stream->get();
        }
        if (::poll(all, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (all[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto got = ::read(m_wakeFd.get(), &count, sizeof count);
            if (m_stopping) return;
        }
        if (all[1].revents) acceptControl();
        if (all[2].revents) acceptStream();
        if (all[3].revents) drainStream();
    }
}

void UsbFunctionDriver::acceptControl() {
    UniqueFd host(::accept4(m_controlListener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!host) return;
    std::lock_guard lock(m_mutex);
    // A host that went away is gone even before the reader has come to see it: the one plugging
    // in now is the only host. Only once the meter has taken the last host's attach, so that it
    // sees that host's detach before the new attach.
    if (m_control && attachTaken() && controlGoneLocked()) hangUp();
    // One host at a time: a second one is turned away at once.
    if (m_control) return;
    m_control = std::make_shared<UniqueFd>(std::move(host));
    std::lock_guard events(waitLock());
    m_attachEvent->setLocked(m_control->get());
}

void UsbFunctionDriver::acceptStream() {
    std::lock_guard lock(m_mutex);
    acceptStreamLocked();
}

void UsbFunctionDriver::acceptStreamLocked() {
    UniqueFd host(::accept4(m_streamListener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!host || m_stream) return;
    m_stream = std::make_shared<UniqueFd>(std::move(host));
    // The service thread watches it from its next round, also when a writer took it.
    wake();
}

// The stream pipe only goes to the host: what a host sends on it is dropped, and its going away
// frees the pipe for the next one.
void UsbFunctionDriver::drainStream() {
    std::lock_guard lock(m_mutex);
    if (!m_stream) return;
    char discard[1024];
    for (;;) {
        const ssize_t got = ::recv(m_stream->get(), discard, sizeof discard, MSG_DONTWAIT);
        if (got > 0) continue;
        if (got < 0 && errno == EAGAIN) {
            pollfd entry{m_stream->get(), POLLIN, 0};
            if (::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR))) break;
            return;
        }
        if (got == 0) {
            pollfd entry{m_stream->get(), POLLIN, 0};
            if (::poll(&entry, 1, 0) == 1 && !(entry.revents & (POLLHUP | POLLERR))) continue;
        }
        break;
    }
    m_stream.reset();
}

BOOL UsbFunctionDriver::readControl(void* buffer, DWORD size, DWORD* bytesRead) {
    std::lock_guard lock(m_mutex);
    *bytesRead = 0;
    if (m_partialOffset < m_partial.size()) {
        const std::size_t count = std::min<std::size_t>(size, m_partial.size() - m_partialOffset);
        std::memcpy(buffer, m_partial.data() + m_partialOffset, count);
        m_partialOffset += count;
        *bytesRead = static_cast<DWORD>(count);
        settleControl();
        return TRUE;
    }
    if (!m_control || !attachTaken()) {
        settleControl();
        return TRUE;
    }
    const int fd = m_control->get();
    const ssize_t length = ::recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    if (length > 0) {
        std::vector<char> packet(static_cast<std::size_t>(length));
        const ssize_t got = ::recv(fd, packet.data(), packet.size(), MSG_DONTWAIT);
        if (got > 0) {
            packet.resize(static_cast<std::size_t>(got));
            const std::size_t count = std::min<std::size_t>(size, packet.size());
            std::memcpy(buffer, packet.data(), count);
            *bytesRead = static_cast<DWORD>(count);
            if (count < packet.size()) {
                m_partial = std::move(packet);
                m_partialOffset = count;
            }
        }
    } else if (length == 0) {
        // An empty packet, or the end of a host that went away (settled below).
        char none;
        [[maybe_unused]] auto got = ::recv(fd, &none, 0, MSG_DONTWAIT);
    }
    settleControl();
    return TRUE;
}

void UsbFunctionDriver::settleControl() {
    const bool partial = m_partialOffset < m_partial.size();
    if (!partial) {
        m_partial.clear();
        m_partialOffset = 0;
    }
    {
        std::lock_guard lock(waitLock());
        m_dataSignal->setPartialLocked(partial);
    }
    if (controlGoneLocked()) hangUp();
}

bool UsbFunctionDriver::controlGoneLocked() const {
    if (!m_control || m_partialOffset < m_partial.size()) return false;
    pollfd entry{m_control->get(), POLLIN, 0};
    ::poll(&entry, 1, 0);
    int queued = 0;
    ::ioctl(m_control->get(), FIONREAD, &queued);
    return (entry.revents & (POLLHUP | POLLERR)) && queued == 0;
}

void UsbFunctionDriver::hangUp() {
    {
        // No wait watches the socket any more by the time it closes.
        std::lock_guard lock(waitLock());
        m_attachEvent->forgetHostLocked();
        m_dataSignal->setDescriptorLocked(-1);
        m_dataSignal->setPartialLocked(false);
        m_detachEvent->setLocked();
    }
    m_control.reset();
}

BOOL UsbFunctionDriver::writeControl(const void* buffer, DWORD size, DWORD* bytesWritten) {
    std::shared_ptr<UniqueFd> host;
    {
        std::lock_guard lock(m_mutex);
        host = m_control;
    }
    *bytesWritten = 0;
    if (!host) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    if (!sendPacket(host->get(), buffer, size, writeTimeoutMs)) return FALSE;
    *bytesWritten = size;
    return TRUE;
}

BOOL UsbFunctionDriver::writeStream(const void* buffer, DWORD size, DWORD* bytesWritten) {
    std::shared_ptr<UniqueFd> host;
    {
        std::lock_guard lock(m_mutex);
        // A host that connected just now gets this line, whether or not the service thread has
        // taken its connection yet.
        if (!m_stream) acceptStreamLocked();
        host = m_stream;
    }
    *bytesWritten = 0;
    // Without a host on the stream pipe the lines go nowhere, as on a bus nobody reads.
    if (host && !sendPacket(host->get(), buffer, size, writeTimeoutMs) &&
        GetLastError() != ERROR_DEVICE_NOT_CONNECTED) {
        return FALSE;
    }
    *bytesWritten = size;
    return TRUE;
}

void UsbFunctionDriver::setDeviceMode(DWORD value) {
    m_lastDeviceMode = value;
    ++m_deviceModeCount;
}

HANDLE UsbFunctionDriver::newDataEventHandle() {
    return platform::kernel::makeHandle(m_dataSignal);
}

void UsbFunctionDriver::newChangeEventHandles(HANDLE& attach, HANDLE& detach) {
    attach = platform::kernel::makeHandle(m_attachEvent);
    detach = platform::kernel::makeHandle(m_detachEvent);
}

}  // namespace board
