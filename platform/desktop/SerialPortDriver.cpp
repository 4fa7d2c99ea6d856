/*
 * Runs a serial port over a file descriptor, either the master of a pseudo-terminal published
 * through a symbolic link or a real serial device. The two factories build the driver, and open
 * hands out a SerialPortFile that forwards reads, writes and settings to it. Descriptors are
 * non-blocking: read and write try first, then poll until the descriptor is ready or the deadline
 * from the port's time-outs has passed. Settings belong to the driver, under its mutex, so files
 * opened on one port share them, while each file has its own eventfd to break off a waiting read.
 */
#include "platform/desktop/SerialPortDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/kernel/LastError.h"

namespace platform::desktop {

namespace {

// The steady clock keeps deadlines in place when the wall clock is changed.
std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Milliseconds left until `deadline` for poll (-1: no deadline).
int remainingMs(const std::optional<std::uint64_t>& deadline) {
    if (!deadline) return -1;
    const std::uint64_t now = nowMs();
    // Capped because poll takes an int; the callers loop, so a longer wait simply continues.
    return now >= *deadline ? 0 : static_cast<int>(std::min<std::uint64_t>(*deadline - now, INT_MAX));
}

// A total time-out of multiplier x bytes + constant; none when both are 0 or it does not fit.
std::optional<std::uint64_t> deadlineOf(DWORD multiplier, DWORD constant, DWORD size) {
    // Computed in 64 bits so that the product cannot wrap: 10 ms a byte for 100 bytes plus 500
    // gives 1500 ms.
    const std::uint64_t total = std::uint64_t{multiplier} * size + constant;
    if (total == 0 || total >= MAXDWORD) return std::nullopt;
    return nowMs() + total;
}

std::optional<speed_t> speedOf(DWORD baudRate) {
    switch (baudRate) {
        case 1200: return B1200;
        case 2400: return B2400;
        case CBR_4800: return B4800;
        case CBR_9600: return B9600;
        case CBR_19200: return B19200;
        case CBR_38400: return B38400;
        case CBR_57600: return B57600;
        case CBR_115200: return B115200;
        case 230400: return B230400;
        default: return std::nullopt;
    }
}

// Starts from the device's present settings made raw, then sets the line from the DCB. ByteSize
// must lie between 5 and 8, as it indexes the table of sizes (8 takes sizes[3], CS8); setState
// checks the settings before it calls this.
bool applyLine(int fd, const DCB& dcb) {
    termios settings{};
    const auto speed = speedOf(dcb.BaudRate);
    if (!speed || ::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines, so a missing carrier does not count as a hang-up;
    // CREAD turns the receiver on.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    settings.c_cflag |= sizes[dcb.ByteSize - 5];
    if (dcb.Parity != NOPARITY) settings.c_cflag |= PARENB;
    if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) settings.c_cflag |= PARODD;
    // CMSPAR makes the parity bit constant, and PARODD then selects its value: mark sets both,
    // space sets CMSPAR alone.
    if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) settings.c_cflag |= CMSPAR;
    // termios knows one or two stop bits only, so a request for one and a half becomes two.
    if (dcb.StopBits != ONESTOPBIT) settings.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow) settings.c_cflag |= CRTSCTS;
    if (dcb.fOutX) settings.c_iflag |= IXON;
    if (dcb.fInX) settings.c_iflag |= IXOFF;
    ::cfsetspeed(&settings, *speed);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

class SerialPortFile final : public platform::kernel::CommPort {
public:
    explicit SerialPortFile(std::shared_ptr<SerialPortDriver> driver)
        : m_driver(std::move(driver)), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    BOOL read(void* buffer, DWORD size, DWORD* bytesRead) override {
        return m_driver->read(buffer, size, bytesRead, m_wake.get(), [this] { return interrupted(); });
    }
    BOOL write(const void* buffer, DWORD size, DWORD* bytesWritten) override {
        return m_driver->write(buffer, size, bytesWritten);
    }
    BOOL getState(DCB& dcb) override {
        dcb = m_driver->state();
        return TRUE;
    }
    BOOL setState(const DCB& dcb) override { return m_driver->setState(dcb); }
    BOOL setTimeouts(const COMMTIMEOUTS& timeouts) override {
        m_driver->setTimeouts(timeouts);
        return TRUE;
    }
    BOOL purge(DWORD flags) override {
        if (flags & PURGE_RXABORT) {
            // The flag is set before the wake, so that a reader woken by it finds the reason.
            m_abortPending = true;
            wake();
        }
        return TRUE;
    }
    // Closing the port wakes a read that waits on it.
    void onHandleClosed() override {
        m_closed = true;
        wake();
    }

private:
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake.get(), &one, sizeof one);
    }
    // Empties the eventfd first and looks at the flags afterwards. A wake that arrives in between
    // leaves the descriptor readable, so the next poll returns at once; the other order could
    // swallow it. An abort is used up by the read it ends, while a closed port stays closed.
    bool interrupted() {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(m_wake.get(), &count, sizeof count);
        return m_closed || m_abortPending.exchange(false);
    }

    std::shared_ptr<SerialPortDriver> m_driver;
    UniqueFd m_wake;
    std::atomic<bool> m_abortPending{false};
    std::atomic<bool> m_closed{false};
};

}  // namespace

// Returns null with `error` filled on failure. The link is made last, so a program that follows it
// finds the terminal already raw, and m_linked is set only after that, so a failure on the way
// never makes the destructor remove a link this driver did not make.
std::shared_ptr<SerialPortDriver> SerialPortDriver::createTerminal(
    const std::filesystem::path& folder, const std::string& linkName, std::string& error) {
    const std::filesystem::path link = folder / linkName;
    if (!claimLinkName(link, error)) return nullptr;
    std::shared_ptr<SerialPortDriver> driver(new SerialPortDriver());
    // Reports errno, so it must follow the failed call directly.
    const auto fail = [&](const char* what) {
        error = "cannot make the terminal " + linkName + " (" + what + "): " + std::strerror(errno);
        return nullptr;
    };
    driver->m_fd.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    char name[128] = {};
    if (!driver->m_fd || ::grantpt(driver->m_fd.get()) != 0 || ::unlockpt(driver->m_fd.get()) != 0 ||
        ::ptsname_r(driver->m_fd.get(), name, sizeof name) != 0) {
        return fail("posix_openpt");
    }
    driver->m_terminalPath = name;
    {
        // Configured through a slave of our own, which is closed again: from then on the master
        // tells whether a terminal has the slave open.
        UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
        termios settings{};
        if (!slave || ::fchmod(slave.get(), 0600) != 0 || ::tcgetattr(slave.get(), &settings) != 0) {
            return fail(name);
        }
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B115200);
        if (::tcsetattr(slave.get(), TCSANOW, &settings) != 0) return fail(name);
    }
    // Watched only after our own slave is closed, so that the open above is not taken for a
    // terminal arriving.
    driver->m_openWatch = DeviceOpenWatch::watch(name);
    if (!driver->m_openWatch) return fail("inotify");
    if (::symlink(name, link.c_str()) != 0) {
        error = "cannot link " + link.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    driver->m_pseudoTerminal = true;
    driver->m_linked = true;
    driver->m_portPath = link;
    driver->m_linkIdentity = identityOf(link);
    return driver;
}

std::shared_ptr<SerialPortDriver> SerialPortDriver::openDevice(const std::filesystem::path& device,
                                                               std::string& error) {
    std::shared_ptr<SerialPortDriver> driver(new SerialPortDriver());
    driver->m_fd.reset(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    termios settings{};
    // Reading the settings also tells whether this is a terminal at all: a regular file opens but
    // fails here.
    if (!driver->m_fd || ::tcgetattr(driver->m_fd.get(), &settings) != 0) {
        error = "cannot use the serial device " + device.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed(&settings, B115200);
    ::tcsetattr(driver->m_fd.get(), TCSANOW, &settings);
    driver->m_portPath = device;
    driver->m_terminalPath = device;
    return driver;
}

SerialPortDriver::~SerialPortDriver() { unlink(); }

// Clears m_linked before removing, so a later call or the destructor does nothing more. openDevice
// never sets it, which keeps a real device's node from being removed.
void SerialPortDriver::unlink() {
    if (!m_linked) return;
    m_linked = false;
    removeIfSame(m_portPath, m_linkIdentity);
}

// Waits until the terminal has read what was written to it, or until the deadline. Returns at once
// for a real device or when no terminal is open.
void SerialPortDriver::drain(std::chrono::steady_clock::time_point deadline) const {
    if (!m_pseudoTerminal || !terminalOpen()) return;
    // What a terminal has not read waits in its slave's input: the slave tells how much.
    UniqueFd slave(::open(m_terminalPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave) return;
    for (;;) {
        // Bytes written a moment ago may still be on their way into the slave's input, where
        // they are not counted yet: a look at the slave brings them in.
        pollfd arrived{slave.get(), POLLIN, 0};
        ::poll(&arrived, 1, 0);
        int unread = 0;
        // The count comes before the deadline check, so even a deadline already past gets one
        // look; otherwise it looks again every 5 ms.
        if (::ioctl(slave.get(), FIONREAD, &unread) != 0 || unread <= 0) return;
        if (std::chrono::steady_clock::now() >= deadline) return;
        ::poll(nullptr, 0, 5);
    }
}

std::shared_ptr<platform::kernel::OpenFile> SerialPortDriver::open(DWORD, DWORD) {
    // shared_from_this needs an owner in a shared_ptr, which both factories provide; the file then
    // keeps the driver alive.
    return std::make_shared<SerialPortFile>(shared_from_this());
}

DWORD SerialPortDriver::baudRate() const {
    std::lock_guard lock(m_mutex);
    return m_baudRate;
}

// The settings are stored only after the device has taken them, so state() does not report refused
// ones. A pseudo-terminal also refuses a speed missing from speedOf, such as 300.
BOOL SerialPortDriver::setState(const DCB& dcb) {
    if (!platform::kernel::isValidLineSettings(dcb) || !speedOf(dcb.BaudRate)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A pseudo-terminal has no line: its speed is only kept.
    if (!m_pseudoTerminal && !applyLine(m_fd.get(), dcb)) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    std::lock_guard lock(m_mutex);
    m_baudRate = dcb.BaudRate;
    m_state = dcb;
    return TRUE;
}

DCB SerialPortDriver::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void SerialPortDriver::setTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard lock(m_mutex);
    m_timeouts = timeouts;
}

COMMTIMEOUTS SerialPortDriver::timeouts() const {
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

bool SerialPortDriver::terminalOpen() const {
    if (!m_pseudoTerminal) return true;
    pollfd entry{m_fd.get(), POLLOUT, 0};
    // The master reports POLLHUP while no process has the slave open.
    return ::poll(&entry, 1, 0) >= 0 && !(entry.revents & POLLHUP);
}

// Returns as soon as some bytes are there, without waiting for `size` of them. A time-out is a
// success with 0 bytes; FALSE means an abort, a closed port or a failing device.
BOOL SerialPortDriver::read(void* buffer, DWORD size, DWORD* bytesRead, int wakeFd,
                            const std::function<bool()>& interrupted) {
    *bytesRead = 0;
    const COMMTIMEOUTS limits = timeouts();
    // This combination asks for what has already arrived and no waiting, whereas zero totals by
    // themselves would mean no deadline.
    const bool atOnce = limits.ReadIntervalTimeout == MAXDWORD &&
                        limits.ReadTotalTimeoutMultiplier == 0 &&
                        limits.ReadTotalTimeoutConstant == 0;
    // With both fields at MAXDWORD only the constant counts: a constant of 50 waits 50 ms for any
    // size. Otherwise multiplier 2, constant 50 and 100 bytes give 250 ms.
    const auto deadline =
        limits.ReadIntervalTimeout == MAXDWORD && limits.ReadTotalTimeoutMultiplier == MAXDWORD
            ? deadlineOf(0, limits.ReadTotalTimeoutConstant, size)
            : deadlineOf(limits.ReadTotalTimeoutMultiplier, limits.ReadTotalTimeoutConstant, size);
    for (;;) {
        // Checked on every round, as a wake only ends the poll below; the call also empties the
        // eventfd, without which that poll would keep returning at once.
        if (interrupted()) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return FALSE;
        }
        // Opens before this read are of no use to it: it looks at the terminal itself.
        if (m_openWatch) m_openWatch->forget();
        const ssize_t got = size == 0 ? 0 : ::read(m_fd.get(), buffer, size);
        if (got > 0) {
            *bytesRead = static_cast<DWORD>(got);
            return TRUE;
        }
        if (got < 0 && errno == EINTR) continue;
        // A master without an open slave reads as EIO, which here means nobody is connected yet;
        // on a real device the same code means it was unplugged.
        const bool noTerminal = m_pseudoTerminal && (got == 0 || errno == EIO);
        if (got < 0 && errno != EAGAIN && !noTerminal) {
            // Taken from errno before the pause, whose poll may change it.
            const DWORD reason = errno == EIO ? ERROR_DEVICE_NOT_CONNECTED : ERROR_READ_FAULT;
            // A device that went away fails every read: pace the reader's retries.
            pollfd pause{wakeFd, POLLIN, 0};
            ::poll(&pause, 1, 100);
            SetLastError(reason);
            return FALSE;
        }
        if (atOnce || size == 0) return TRUE;
        // Worked out anew each round, so wake-ups that bring no bytes do not lengthen the total
        // wait. Poll skips the entry whose descriptor is -1.
        const int wait = remainingMs(deadline);
        if (wait == 0) return TRUE;
        // Without a terminal, wait for one to open the slave rather than for bytes.
        pollfd entries[3] = {{noTerminal ? m_openWatch->signalFd() : m_fd.get(), POLLIN, 0},
                             {wakeFd, POLLIN, 0},
                             {noTerminal ? m_openWatch->instanceFd() : -1, POLLIN, 0}};
        ::poll(entries, 3, wait);
    }
}

BOOL SerialPortDriver::write(const void* buffer, DWORD size, DWORD* bytesWritten) {
    *bytesWritten = 0;
    // Nothing plugged in: the bytes go nowhere, as on a line without a listener.
    if (!terminalOpen()) {
        *bytesWritten = size;
        return TRUE;
    }
    const COMMTIMEOUTS limits = timeouts();
    const auto deadline =
        deadlineOf(limits.WriteTotalTimeoutMultiplier, limits.WriteTotalTimeoutConstant, size);
    const char* bytes = static_cast<const char*>(buffer);
    DWORD sent = 0;
    while (sent < size) {
        // May take only part of the bytes when the buffer is nearly full; the loop goes on from
        // `sent`.
        const ssize_t put = ::write(m_fd.get(), bytes + sent, size - sent);
        if (put > 0) {
            sent += static_cast<DWORD>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EIO && m_pseudoTerminal) {
            // The terminal closed while the bytes went out.
            sent = size;
            break;
        }
        // EAGAIN means a full buffer and goes on to the wait; other errors end the write with the
        // count sent so far.
        if (put < 0 && errno != EAGAIN) {
            *bytesWritten = sent;
            SetLastError(ERROR_WRITE_FAULT);
            return FALSE;
        }
        const int wait = remainingMs(deadline);
        // A time-out still returns TRUE, so the caller must compare *bytesWritten with the size it
        // asked for.
        if (wait == 0) break;
        pollfd entry{m_fd.get(), POLLOUT, 0};
        ::poll(&entry, 1, wait);
        // The terminal went away during the wait: the rest counts as sent, just as when none was
        // open at the start.
        if (entry.revents & POLLHUP && m_pseudoTerminal) {
            sent = size;
            break;
        }
    }
    *bytesWritten = sent;
    return TRUE;
}

}  // namespace platform::desktop
