#pragma once
// The simulated board: EEPROM (kept in a file of the run folder, so that its bytes survive a
// restart; a never-written cell reads 0xFF), battery, charger, backlight, head power, keys, GPIO
// pins, analog channels, versions, the real-time clock's offset and the requests to switch off or
// reset. Tests and the program's options change it; the BSP_* calls read and change it.

#include <array>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/Bsp.h"
#include "board/KeptFile.h"

namespace board {

enum class PowerRequest { shutDown, reset };

// A file of the run folder that the board cannot use; what() names the file and the reason
// ("eeprom.bin: Is a directory").
class BoardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exit statuses of the program after a power request.
constexpr int exitStatusShutDown = 3;
constexpr int exitStatusReset = 4;

class BoardState {
public:
    // Opens (or creates) the EEPROM file "eeprom.bin" and the clock file "rtc-offset" in `runDir`,
    // and installs itself as the board the BSP_* calls use. Throws BoardError only when the folder
    // cannot be made. An EEPROM file that cannot be used leaves the board on blank cells in memory;
    // without a usable clock file the clock starts from the machine's local time. Both are said
    // in damageLines(). The clock is the board's own from then on: UTC plus its offset, held
    // within the years it is set to.
    explicit BoardState(const std::filesystem::path& runDir);
    ~BoardState();
    BoardState(const BoardState&) = delete;
    BoardState& operator=(const BoardState&) = delete;

    // The installed board, or null.
    static BoardState* installed();

    // Where the board keeps its files; the simulated head keeps its own beside them.
    const std::filesystem::path& runDir() const { return m_runDir; }

    // The size the EEPROM file had when the board opened it, when that was neither empty (a new
    // board) nor EEPROM_SIZE: a damaged image. A short one was filled up with blank cells; of a
    // long one only the first EEPROM_SIZE bytes count.
    std::optional<std::uintmax_t> damagedEepromSize() const { return m_damagedEepromSize; }
    // What the board could not take back of its files at the start, a line each (KeptFile).
    const std::vector<std::string>& damageLines() const { return m_damageLines; }

    BYTE readEeprom(DWORD address) const;
    bool writeEeprom(DWORD address, BYTE value);
    // A stuck cell takes writes without complaint and keeps its old byte (a worn EEPROM cell), so
    // only reading back finds the fault.
    void setEepromCellStuck(DWORD address, bool stuck);

    BSP_BATT_INFO battery() const;
    void setBattery(INT32 batteryValue, INT32 externalSupply, bool charging);
    void setChargerControl(BYTE value);

    bool headPowered() const;
    void setHeadPower(bool on);
    // Called (outside the board's lock) whenever the head power changes.
    void onHeadPowerChanged(std::function<void(bool)> observer);

    DWORD keys() const;
    void setKeys(DWORD keyWord);

    bool gpio(DWORD pin) const;
    void setGpio(DWORD pin, bool level);
    // An input pin reads the level the outside world drives (setGpio) and ignores what the
    // program writes to it (driveGpio); the BSP's writes go through driveGpio.
    void setGpioInput(DWORD pin, bool input);
    void driveGpio(DWORD pin, bool level);
    void analog(DWORD channel, DWORD& raw, DWORD& value) const;
    void setAnalog(DWORD channel, DWORD raw, DWORD value);

    DWORD backlight() const;
    void setBacklight(DWORD level);

    BYTE hardwareVersion() const;
    void setHardwareVersion(BYTE version);
    void bspVersion(DWORD& major, DWORD& minor) const;
    void setBspVersion(DWORD major, DWORD minor);

    void requestPower(PowerRequest request);
    // The program's reaction to a power request (tests record it).
    void onPowerRequest(std::function<void(PowerRequest)> handler);

private:
    void openEeprom();
    // The image cannot be used: blank cells in memory, and `line` says so.
    void keepNoEeprom(std::string line);
    void saveClockOffset(std::int64_t offsetMs) const;
    void noteRemovedEeprom();

    mutable std::mutex m_mutex;
    std::filesystem::path m_runDir;
    int m_eepromFd = -1;
    std::array<BYTE, EEPROM_SIZE> m_eeprom{};
    std::optional<std::uintmax_t> m_damagedEepromSize;
    std::vector<std::string> m_damageLines;
    std::bitset<EEPROM_SIZE> m_stuckCells;
    bool m_eepromRemoved = false;
    BSP_BATT_INFO m_battery{};
    bool m_headPowered = false;
    std::vector<std::function<void(bool)>> m_headPowerObservers;
    DWORD m_keys = 0;
    std::map<DWORD, bool> m_gpio;
    std::set<DWORD> m_gpioInputs;
    std::map<DWORD, std::pair<DWORD, DWORD>> m_analog;
    DWORD m_backlight = 0;
    BYTE m_hardwareVersion = 3;
    DWORD m_bspMajor = 6;
    DWORD m_bspMinor = 2;
    std::function<void(PowerRequest)> m_powerHandler;
};

}  // namespace board
