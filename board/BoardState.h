#pragma once
// The simulated board: EEPROM (kept in a file of the run folder, so that its bytes survive a
// restart; a never-written cell reads 0xFF), battery, charger, backlight, head power, keys, GPIO
// pins, analog channels, versions, the real-time clock's offset and the requests to switch off or
// reset. Tests and the program's options change it; the BSP_* calls read and change it.

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "board/Bsp.h"

namespace board {

enum class PowerRequest { shutDown, reset };

// Exit statuses of the program after a power request.
constexpr int exitStatusShutDown = 3;
constexpr int exitStatusReset = 4;

class BoardState {
public:
    // Opens (or creates) the EEPROM file "eeprom.bin" and the clock file "rtc-offset" in `runDir`,
    // and installs itself as the board the BSP_* calls use.
    explicit BoardState(const std::filesystem::path& runDir);
    ~BoardState();
    BoardState(const BoardState&) = delete;
    BoardState& operator=(const BoardState&) = delete;

    // The installed board, or null.
    static BoardState* installed();

    // Where the board keeps its files; the simulated head keeps its own beside them.
    const std::filesystem::path& runDir() const { return m_runDir; }

    BYTE readEeprom(DWORD address) const;
    bool writeEeprom(DWORD address, BYTE value);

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
    void analog(DWORD channel, DWORD& raw, DWORD& value) const;
    void setAnalog(DWORD channel, DWORD raw, DWORD value);

    DWORD backlight() const;
    void setBacklight(DWORD level);

    BYTE hardwareVersion() const;
    void setHardwareVersion(BYTE version);
    void bspVersion(DWORD& major, DWORD& minor) const;

    void requestPower(PowerRequest request);
    // The program's reaction to a power request (tests record it).
    void onPowerRequest(std::function<void(PowerRequest)> handler);

private:
    void saveClockOffset(std::int64_t offsetMs) const;

    mutable std::mutex m_mutex;
    std::filesystem::path m_runDir;
    int m_eepromFd = -1;
    std::array<BYTE, EEPROM_SIZE> m_eeprom{};
    BSP_BATT_INFO m_battery{};
    bool m_headPowered = false;
    std::vector<std::function<void(bool)>> m_headPowerObservers;
    DWORD m_keys = 0;
    std::map<DWORD, bool> m_gpio;
    std::map<DWORD, std::pair<DWORD, DWORD>> m_analog;
    DWORD m_backlight = 0;
    BYTE m_hardwareVersion = 3;
    std::function<void(PowerRequest)> m_powerHandler;
};

}  // namespace board
