#include "board/BoardState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "board/ClockYears.h"
#include "platform/files/WholeFile.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Time.h"

namespace board {

namespace {

std::atomic<BoardState*> g_installed{nullptr};

// The year the clock would show with `offsetMs` added to the machine's UTC now, unheld.
int clockYearWith(std::int64_t offsetMs) {
    return platform::kernel::systemTimeFromMs(platform::kernel::clockSource().utcWallMs() + offsetMs)
        .wYear;
}

// The first and the last instant of the years the clock is set to: it holds there rather than
// read a date the date editor and the host could not set again.
std::int64_t clockInstantMs(const SYSTEMTIME& time) {
    std::int64_t ms = 0;
    platform::kernel::msFromSystemTime(time, ms);
    return ms;
}

// The offset the run folder's clock file holds: none for a missing file, and none with a line
// for one that cannot be read, holds no number, or puts the clock before the years it is set to.
// One that puts it after them is the program's own, set before and run on since: the clock holds
// at the last instant it takes.
std::optional<std::int64_t> loadClockOffset(const KeptFile& file, std::vector<std::string>& lines) {
    const std::optional<std::string> content = file.read(lines);
    if (!content) {
        return std::nullopt;
    }
    const std::string text = content->substr(0, content->find('\n'));
    std::int64_t offset = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, offset);
    if (error != std::errc{} || (at != end && *at != '\r')) {
        lines.push_back(
            file.damaged("'" + shownExcerpt(text) + "' is not a number of milliseconds"));
        return std::nullopt;
    }
    if (offset < -platform::kernel::clockOffsetLimitMs || offset > platform::kernel::clockOffsetLimitMs) {
        lines.push_back(file.damaged(std::to_string(offset) + " ms is beyond 100 years"));
        return std::nullopt;
    }
    if (const int year = clockYearWith(offset); year < firstClockYear) {
        lines.push_back(file.damaged("it puts the clock in " + std::to_string(year) + ", outside " +
                                     std::to_string(firstClockYear) + " to " +
                                     std::to_string(lastClockYear)));
        return std::nullopt;
    }
    return offset;
}

// An image of another size than the EEPROM's: what the board made of it.
std::string damagedSizeLine(const KeptFile& image, std::uintmax_t size) {
    const std::uintmax_t cells = EEPROM_SIZE;
    const std::string how = std::to_string(size) + " bytes instead of " + std::to_string(cells);
    if (size < cells) {
        return image.damaged(how, "its " + std::to_string(size) +
                                      " bytes are kept and the missing " +
                                      std::to_string(cells - size) + " cells are blank (0xFF)");
    }
    return image.damaged(how, "its first " + std::to_string(cells) +
                                  " bytes are used and the other " + std::to_string(size - cells) +
                                  " are ignored");
}

// A new board's image: made whole beside its name and renamed into place, so that a kill while it
// is made never leaves the empty image of a damaged board. False with the reason.
bool makeBlankEeprom(const std::filesystem::path& file, std::string& error) {
    return platform::files::replaceFileWhole(file, std::string(EEPROM_SIZE, '\xFF'), &error);
}

}  // namespace

BoardState::BoardState(const std::filesystem::path& runDir) : m_runDir(runDir) {
    std::error_code ec;
    std::filesystem::create_directories(runDir, ec);
    if (ec) {
        throw BoardError(ec.message());
    }
    m_eeprom.fill(0xFF);
    openEeprom();
    // A full battery and no external supply (the supply value counts as external power only above
    // 10000); the charger is off until the program enables it.
    m_battery.batteryValue = 4100;
    m_battery.externalSupply = 5000;
    m_battery.bChargerControl = 0;

    const KeptFile clockFile("the clock file", runDir / "rtc-offset",
                             "the clock starts from the machine's time");
    // Year, month, day of the week, day, hour, minute, second, millisecond.
    platform::kernel::setClockHold(clockInstantMs({firstClockYear, 1, 0, 1, 0, 0, 0, 0}),
                                   clockInstantMs({lastClockYear, 12, 0, 31, 23, 59, 59, 999}));
    platform::kernel::setClockOffsetMs(loadClockOffset(clockFile, m_damageLines)
                                           .value_or(platform::kernel::machineTimeOffsetMs()));
    platform::kernel::setClockOffsetObserver([this](std::int64_t ms) { saveClockOffset(ms); });
    g_installed.store(this);
}

// Whatever lies under the image's name, the board starts: on what the image holds, on a blank one
// made in its place, or on blank cells in memory alone, which no change outlives.
void BoardState::openEeprom() {
    const KeptFile image("the EEPROM image", m_runDir / "eeprom.bin",
                         "the meter starts on a blank EEPROM and keeps no change");
    image.removeLeftoverWrite();
    // Without O_NONBLOCK a pipe would hold the open until a writer came.
    m_eepromFd = ::open(image.path().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    std::string error;
    if (m_eepromFd < 0 && errno == ENOENT) {
        struct stat link {};
        if (::lstat(image.path().c_str(), &link) == 0) {
            m_damageLines.push_back(image.cannotRead("a link that leads nowhere",
                                                     "a blank EEPROM is made in its place"));
        }
        if (!makeBlankEeprom(image.path(), error)) {
            return keepNoEeprom(image.cannotRead(error));
        }
        m_eepromFd = ::open(image.path().c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (m_eepromFd < 0) {
        return keepNoEeprom(image.cannotRead(std::strerror(errno)));
    }
    struct stat file {};
    if (::fstat(m_eepromFd, &file) != 0) {
        return keepNoEeprom(image.cannotRead(std::strerror(errno)));
    }
    if (!S_ISREG(file.st_mode)) {
        return keepNoEeprom(image.cannotRead("not a regular file"));
    }
    if (file.st_size != static_cast<off_t>(m_eeprom.size())) {
        m_damagedEepromSize = static_cast<std::uintmax_t>(file.st_size);
        m_damageLines.push_back(damagedSizeLine(image, *m_damagedEepromSize));
    }
    const ssize_t got = ::pread(m_eepromFd, m_eeprom.data(), m_eeprom.size(), 0);
    if (got < 0) {
        return keepNoEeprom(image.cannotRead(std::strerror(errno)));
    }
    if (got < static_cast<ssize_t>(m_eeprom.size())) {
        // A short (damaged) image: fill it up with blank cells.
        const auto from = static_cast<std::size_t>(got);
        std::fill(m_eeprom.begin() + static_cast<std::ptrdiff_t>(from), m_eeprom.end(), 0xFF);
        if (::pwrite(m_eepromFd, m_eeprom.data() + from, m_eeprom.size() - from,
                     static_cast<off_t>(from)) < 0) {
            return keepNoEeprom(image.cannotRead(std::strerror(errno)));
        }
    }
}

void BoardState::keepNoEeprom(std::string line) {
    if (m_eepromFd >= 0)
        ::close(m_eepromFd);
    m_eepromFd = -1;
    m_eeprom.fill(0xFF);
    m_damagedEepromSize.reset();
    m_damageLines.push_back(std::move(line));
}

BoardState::~BoardState() {
    BoardState* self = this;
    g_installed.compare_exchange_strong(self, nullptr);
    platform::kernel::setClockOffsetObserver({});
    platform::kernel::clearClockHold();
    if (m_eepromFd >= 0)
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
    // An image that could not be opened at the start keeps its cells in memory alone, as the user
    // was told then.
    if (m_eepromFd >= 0 && ::pwrite(m_eepromFd, &value, 1, address) != 1) {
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
    if (m_eepromRemoved || m_eepromFd < 0 || ::fstat(m_eepromFd, &file) != 0 ||
        file.st_nlink != 0) {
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
