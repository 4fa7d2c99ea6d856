#include "board/BoardState.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <stdexcept>

#include "platform/kernel/Time.h"

namespace board {

namespace {

std::atomic<BoardState*> g_installed{nullptr};

constexpr DWORD bspMajor = 6;
constexpr DWORD bspMinor = 2;

}  // namespace

BoardState::BoardState(const std::filesystem::path& runDir) : m_runDir(runDir) {
    std::filesystem::create_directories(runDir);
    m_eeprom.fill(0xFF);
    auto eepromPath = runDir / "eeprom.bin";
    m_eepromFd = ::open(eepromPath.c_str(), O_RDWR | O_CREAT, 0644);
    if (m_eepromFd < 0) {
        throw std::runtime_error("cannot open " + eepromPath.string());
    }
    ssize_t got = ::pread(m_eepromFd, m_eeprom.data(), m_eeprom.size(), 0);
    if (got < static_cast<ssize_t>(m_eeprom.size())) {
        // A new or short file: fill it up with blank cells.
        std::size_t from = got > 0 ? static_cast<std::size_t>(got) : 0;
        std::fill(m_eeprom.begin() + static_cast<std::ptrdiff_t>(from), m_eeprom.end(), 0xFF);
        if (::pwrite(m_eepromFd, m_eeprom.data() + from, m_eeprom.size() - from,
                     static_cast<off_t>(from)) < 0) {
            throw std::runtime_error("cannot write " + eepromPath.string());
        }
    }
    // A full battery and no external supply (the supply value counts as external power only above
    // 10000); the charger is off until the program enables it.
    m_battery.batteryValue = 4100;
    m_battery.externalSupply = 5000;
    m_battery.bChargerControl = 0;

    std::int64_t offset = 0;
    std::ifstream(runDir / "rtc-offset") >> offset;
    platform::kernel::setClockOffsetMs(offset);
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
    m_eeprom[address] = value;
    return ::pwrite(m_eepromFd, &value, 1, address) == 1;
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
    major = bspMajor;
    minor = bspMinor;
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

void BoardState::saveClockOffset(std::int64_t offsetMs) const {
    std::ofstream(m_runDir / "rtc-offset", std::ios::trunc) << offsetMs << '\n';
}

}  // namespace board
