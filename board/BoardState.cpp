#include "board/BoardState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/files/WholeFile.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Time.h"

namespace board {

namespace {

std::atomic<BoardState*> g_installed{nullptr};

// The offset the run folder's clock file holds: 0 for a missing file, and 0 with a line for one
// that holds no number or an offset beyond the clock's bound.
std::int64_t loadClockOffset(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return 0;
    }
    std::string text;
    std::getline(in, text);
    std::int64_t offset = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, offset);
    if (error != std::errc{} || (at != end && *at != '\r')) {
        NKDbgPrintfW(L"rtc-offset: '%hs' is not a number of milliseconds; the clock starts with offset 0\r\n",
                     text.substr(0, 40).c_str());
        return 0;
    }
    if (offset < -platform::kernel::clockOffsetLimitMs || offset > platform::kernel::clockOffsetLimitMs) {
        NKDbgPrintfW(L"rtc-offset: %lld ms is beyond 100 years; the clock starts with offset 0\r\n",
                     static_cast<long long>(offset));
        return 0;
    }
    return offset;
}

// A new board's image: made whole beside its name and renamed into place, so that a kill while it
// is made never leaves the empty image of a damaged board.
void makeBlankEeprom(const std::filesystem::path& file) {
    std::string error;
    if (!platform::files::replaceFileWhole(file, std::string(EEPROM_SIZE, '\xFF'), &error)) {
        throw BoardError(file.filename().string() + ": " + error);
    }
}

[[noreturn]] void fail(const std::filesystem::path& file) {
    throw BoardError(file.filename().string() + ": " + std::strerror(errno));
}

// The same for a file the board had opened: it is closed first, keeping the reason.
[[noreturn]] void failClosing(int fd, const std::filesystem::path& file) {
    const int error = errno;
    ::close(fd);
    errno = error;
    fail(file);
}

}  // namespace

BoardState::BoardState(const std::filesystem::path& runDir) : m_runDir(runDir) {
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    if (ec) {
        throw BoardError(ec.message());
    }
    m_eeprom.fill(0xFF);
    auto eepromPath = runDir / "eeprom.bin";
    m_eepromFd = ::open(eepromPath.c_str(), O_RDWR | O_CLOEXEC);
    if (m_eepromFd < 0 && errno == ENOENT) {
        makeBlankEeprom(eepromPath);
        m_eepromFd = ::open(eepromPath.c_str(), O_RDWR | O_CLOEXEC);
    }
    if (m_eepromFd < 0) {
        fail(eepromPath);
    }
    struct stat file {};
    if (::fstat(m_eepromFd, &file) != 0) {
        failClosing(m_eepromFd, eepromPath);
    }
    if (file.st_size != static_cast<off_t>(m_eeprom.size())) {
        m_damagedEepromSize = static_cast<std::uintmax_t>(file.st_size);
    }
    ssize_t got = ::pread(m_eepromFd, m_eeprom.data(), m_eeprom.size(), 0);
    if (got < 0) {
        failClosing(m_eepromFd, eepromPath);
    }
    if (got < static_cast<ssize_t>(m_eeprom.size())) {
        // A short (damaged) image: fill it up with blank cells.
        std::size_t from = static_cast<std::size_t>(got);
        std::fill(m_eeprom.begin() + static_cast<std::ptrdiff_t>(from), m_eeprom.end(), 0xFF);
        if (::pwrite(m_eepromFd, m_eeprom.data() + from, m_eeprom.size() - from,
                     static_cast<off_t>(from)) < 0) {
            failClosing(m_eepromFd, eepromPath);
        }
    }
    // A full battery and no external supply (the supply value counts as external power only above
    // 10000); the charger is off until the program enables it.
    m_battery.batteryValue = 4100;
    m_battery.externalSupply = 5000;
    m_battery.bChargerControl = 0;

    platform::kernel::setClockOffsetMs(loadClockOffset(runDir / "rtc-offset"));
    platform::kernel::setClockOffsetObserver([this](std::int64_t ms) { saveClockOffset(ms); });
    g_installed.store(this);
}

BoardState::~BoardState() {
    BoardState* self = this;
    g_installed.compare_exchange_strong(self, nullptr);
    platform::kernel::setClockOffsetObserver({});
    ::close(m_eepromFd);
}

BoardState* BoardState::installed() { return g_installed.load(); }

BYTE BoardState::readEeprom(DWORD address) const {
    std::lock_guard lock(m_mutex);
    return address < EEPROM_SIZE ? m_eeprom[address] : 0xFF;
}

bool BoardState::writeEeprom(DWORD address, BYTE value) {
    std::lock_guard lock(m_mutex);
    if (address >= EEPROM_SIZE) {
        return false;
    }
    if (m_stuckCells.test(address)) {
        return true;
    }
    // A cell already holding the value is left alone: settings are stored whole on every change,
    // and most of their bytes come back unchanged.
    if (m_eeprom[address] == value) {
        return true;
    }
    if (::pwrite(m_eepromFd, &value, 1, address) != 1) {
        return false;
    }
    m_eeprom[address] = value;
    noteRemovedEeprom();
    return true;
}

// The image stays open, so a write into one that was removed from the run folder (with the folder,
// say) succeeds and is lost at the stop: the user hears so at the first such change.
void BoardState::noteRemovedEeprom() {
    struct stat file {};
    if (m_eepromRemoved || ::fstat(m_eepromFd, &file) != 0 || file.st_nlink != 0) {
        return;
    }
    m_eepromRemoved = true;
    NKDbgPrintfW(L"eeprom.bin: the EEPROM image was removed from %hs; settings changed from now on are not kept\r\n",
                 m_runDir.c_str());
}

void BoardState::setEepromCellStuck(DWORD address, bool stuck) {
    std::lock_guard lock(m_mutex);
    if (address < EEPROM_SIZE) {
        m_stuckCells.set(address, stuck);
    }
}

BSP_BATT_INFO BoardState::battery() const {
    std::lock_guard lock(m_mutex);
    return m_battery;
}

void BoardState::setBattery(INT32 batteryValue, INT32 externalSupply, bool charging) {
    std::lock_guard lock(m_mutex);
    m_battery.batteryValue = batteryValue;
    m_battery.externalSupply = externalSupply;
    m_battery.bCharging = charging ? 1 : 0;
}

void BoardState::setChargerControl(BYTE value) {
    std::lock_guard lock(m_mutex);
    m_battery.bChargerControl = value;
}

bool BoardState::headPowered() const {
    std::lock_guard lock(m_mutex);
    return m_headPowered;
}

void BoardState::setHeadPower(bool on) {
    std::vector<std::function<void(bool)>> observers;
    {
        std::lock_guard lock(m_mutex);
        if (m_headPowered == on) {
            return;
        }
        m_headPowered = on;
        observers = m_headPowerObservers;
    }
    for (auto& observer : observers) {
        observer(on);
    }
}

void BoardState::onHeadPowerChanged(std::function<void(bool)> observer) {
    std::lock_guard lock(m_mutex);
    m_headPowerObservers.push_back(std::move(observer));
}

DWORD BoardState::keys() const {
    std::lock_guard lock(m_mutex);
    return m_keys;
}

void BoardState::setKeys(DWORD keyWord) {
    std::lock_guard lock(m_mutex);
    m_keys = keyWord;
}

bool BoardState::gpio(DWORD pin) const {
    std::lock_guard lock(m_mutex);
    auto it = m_gpio.find(pin);
    return it != m_gpio.end() && it->second;
}

void BoardState::setGpio(DWORD pin, bool level) {
    std::lock_guard lock(m_mutex);
    m_gpio[pin] = level;
}

void BoardState::setGpioInput(DWORD pin, bool input) {
    std::lock_guard lock(m_mutex);
    if (input) {
        m_gpioInputs.insert(pin);
    } else {
        m_gpioInputs.erase(pin);
    }
}

void BoardState::driveGpio(DWORD pin, bool level) {
    std::lock_guard lock(m_mutex);
    if (!m_gpioInputs.contains(pin)) {
        m_gpio[pin] = level;
    }
}

void BoardState::analog(DWORD channel, DWORD& raw, DWORD& value) const {
    std::lock_guard lock(m_mutex);
    auto it = m_analog.find(channel);
    raw = it == m_analog.end() ? 0 : it->second.first;
    value = it == m_analog.end() ? 0 : it->second.second;
}

void BoardState::setAnalog(DWORD channel, DWORD raw, DWORD value) {
    std::lock_guard lock(m_mutex);
    m_analog[channel] = {raw, value};
}

DWORD BoardState::backlight() const {
    std::lock_guard lock(m_mutex);
    return m_backlight;
}

void BoardState::setBacklight(DWORD level) {
    std::lock_guard lock(m_mutex);
    m_backlight = level;
}

BYTE BoardState::hardwareVersion() const {
    std::lock_guard lock(m_mutex);
    return m_hardwareVersion;
}

void BoardState::setHardwareVersion(BYTE version) {
    std::lock_guard lock(m_mutex);
    m_hardwareVersion = version;
}

void BoardState::bspVersion(DWORD& major, DWORD& minor) const {
    std::lock_guard lock(m_mutex);
    major = m_bspMajor;
    minor = m_bspMinor;
}

void BoardState::setBspVersion(DWORD major, DWORD minor) {
    std::lock_guard lock(m_mutex);
    m_bspMajor = major;
    m_bspMinor = minor;
}

void BoardState::requestPower(PowerRequest request) {
    std::function<void(PowerRequest)> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_powerHandler;
    }
    if (handler) {
        handler(request);
    }
}

void BoardState::onPowerRequest(std::function<void(PowerRequest)> handler) {
    std::lock_guard lock(m_mutex);
    m_powerHandler = std::move(handler);
}

// Written whole: a host may set the clock many times a second, and a kill amid the writing must
// leave the offset set before, never an empty file that loses the date.
void BoardState::saveClockOffset(std::int64_t offsetMs) const {
    std::string error;
    if (!platform::files::replaceFileWhole(m_runDir / "rtc-offset", std::to_string(offsetMs) + "\n", &error)) {
        NKDbgPrintfW(L"rtc-offset: the clock cannot be kept in %hs: %hs\r\n", m_runDir.c_str(), error.c_str());
    }
}

}  // namespace board
