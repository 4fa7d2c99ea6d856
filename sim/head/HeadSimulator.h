#pragma once
// The simulated head as the program runs it: the head itself, registered as the stream driver
// "ANM0:", powered by the board's head power line, streaming at its own pace, and keeping in the
// board's run folder what its flash would keep: its firmware version ("head-firmware") and the
// settings and factors its save commands stored ("head-settings").
//
//   board::BoardState board(runDir);
//   sim::head::HeadSimulator head(board, *sim::head::HeadProfile::named("thermopile"));
//   // ... the meter opens "ANM0:" and switches the head on with BSP_AnalogModulePowerEnable.
//
// It must be destroyed after the meter's head thread has ended (after its users are gone).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/BoardState.h"
#include "board/KeptFile.h"
#include "platform/kernel/Devices.h"
#include "sim/head/FlashFile.h"
#include "sim/head/SimulatedHead.h"
#include "sim/head/StreamPacer.h"

namespace sim::head {

class HeadSimulator {
public:
    HeadSimulator(board::BoardState& board, HeadProfile profile = HeadProfile::thermopile(),
                  HeadTimings timings = HeadTimings{});
    HeadSimulator(const HeadSimulator&) = delete;
    HeadSimulator& operator=(const HeadSimulator&) = delete;

    SimulatedHead& head() { return *m_head; }
    void setTimings(const HeadTimings& timings);

    // The program's simulator options, given before the meter starts; each returns false for a
    // value it does not know. The profile is the sensor attached from the start (no event); the
    // faults are HeadFaults' option texts and "start-in-loader".
    bool selectProfile(std::string_view name);
    bool setValueSequence(std::string_view spec);
    bool injectFault(std::string_view option);
    // Whether the options would all be taken, checked before anything is built; false with the
    // line that names the first bad one in `error`.
    static bool checkOptions(std::string_view profile, std::string_view values,
                             const std::vector<std::string>& faults, std::string& error);
    // The faults injectFault takes, a line each with what it does, for the program's --help.
    static std::string faultHelp();
    // The version the head's application runs (kept for later starts), and the one "RS 8" starts
    // after an upgrade (SimulatedHead::setUpgradeVersion).
    void setFirmwareVersion(int version);
    void setUpgradeVersion(SimulatedHead::UpgradeVersion version);
    void setUpgradeVersion(int version);

    static constexpr const char* firmwareFileName = "head-firmware";
    static constexpr const char* settingsFileName = "head-settings";

    // What the head could not take back of its files at the start, a line each (board::KeptFile).
    const std::vector<std::string>& damageLines() const { return m_damageLines; }

private:
    void loadFirmwareVersion(const board::KeptFile& file);
    void loadSettings(const board::KeptFile& file);

    std::shared_ptr<SimulatedHead> m_head;
    FlashFile m_firmwareFile;
    FlashFile m_settingsFile;
    platform::kernel::StreamDriverRegistration m_registration;
    StreamPacer m_pacer;
    std::vector<std::string> m_damageLines;
};

}  // namespace sim::head
