#pragma once
// The head's application firmware: answers the meter's commands from the attached sensor's profile
// and the instrument's own data, changes settings on set commands, runs the zeroing and writes the
// stream readings. It knows nothing of the transport: replies come without the marker byte and
// the line end.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/head/HeadFlash.h"
#include "sim/head/HeadProfile.h"
#include "sim/head/StreamGenerator.h"
#include "sim/head/ZeroingProcess.h"

namespace sim::head {

struct CommandOutcome {
    std::string reply;
    // Events the command raised; they are pending from the next reply or block on.
    unsigned events = 0;
    // "DL": the loader takes over.
    bool enterLoader = false;
    // A save command changed what the flash keeps.
    bool flashChanged = false;
};

class HeadApplication {
public:
    HeadApplication(HeadProfile profile, int firmwareVersion);

    // One command without "$" and line end ("FQ 2", "__TS 2").
    CommandOutcome execute(const std::string& command, std::uint64_t nowMs);

    // The lines of `count` readings, `spacingMs` apart, the last taken at `nowMs`. Automatic
    // ranging may raise events, which are added to `events`.
    std::vector<std::string> produceReadings(int count, std::uint64_t nowMs,
                                             std::uint64_t spacingMs, unsigned& events);

    // Another sensor: its settings replace the old one's, and what the flash kept of it comes back.
    void plugIn(HeadProfile profile);
    const HeadProfile& profile() const { return m_profile; }
    // A power cycle forgets what the head keeps only while running: changes that no save followed
    // are gone, and the head starts with what its flash keeps.
    void restart();
    // What the flash kept from an earlier run; the head runs with it from now on.
    void loadFlash(HeadFlash flash);
    const HeadFlash& flash() const { return m_flash; }
    // Sets again one command `owner` kept of `group`: false when no save of the group writes such
    // a command, or the head does not hold what it says once it ran (refused, or passed over).
    bool takeBack(const std::string& owner, HeadFlash::Group group, const std::string& command);

    int firmwareVersion() const { return m_firmwareVersion; }
    void setFirmwareVersion(int version) { m_firmwareVersion = version; }
    void setValues(ValueSequence values) { m_generator.setValues(std::move(values)); }
    ZeroingProcess& zeroing() { return m_zeroing; }

private:
    using Arguments = std::vector<std::string>;
    using Handler = CommandOutcome (HeadApplication::*)(const Arguments&, std::uint64_t);
    struct Entry {
        const char* keyword;
        Handler handler;
    };
    static const Entry commandTable[];
    // The commands a save of a group writes, by their first word; of the instrument's group or a
    // sensor's.
    struct KeptGroup {
        HeadFlash::Group group;
        bool ofInstrument;
        std::vector<std::string> keywords;
    };
    static const KeptGroup keptGroups[];

    CommandOutcome version(const Arguments&, std::uint64_t);
    CommandOutcome instrumentSerial(const Arguments&, std::uint64_t);
    CommandOutcome headInfo(const Arguments&, std::uint64_t);
    CommandOutcome headSubType(const Arguments&, std::uint64_t);
    CommandOutcome sensorVersion(const Arguments&, std::uint64_t);
    CommandOutcome acknowledge(const Arguments&, std::uint64_t);
    CommandOutcome ranges(const Arguments&, std::uint64_t);
    CommandOutcome wavelengths(const Arguments&, std::uint64_t);
    CommandOutcome rangeInUse(const Arguments&, std::uint64_t);
    CommandOutcome units(const Arguments&, std::uint64_t);
    CommandOutcome beamEnables(const Arguments&, std::uint64_t);
    CommandOutcome beamDistances(const Arguments&, std::uint64_t);
    CommandOutcome registerRead(const Arguments&, std::uint64_t);
    CommandOutcome adjustmentRead(const Arguments&, std::uint64_t);
    CommandOutcome statusRead(const Arguments&, std::uint64_t);
    CommandOutcome analogRead(const Arguments&, std::uint64_t);
    CommandOutcome revisionLine(const Arguments&, std::uint64_t);
    CommandOutcome zeroAbort(const Arguments&, std::uint64_t);
    CommandOutcome zeroStart(const Arguments&, std::uint64_t);
    CommandOutcome exposure(const Arguments& arguments, std::uint64_t nowMs);
    CommandOutcome zeroQuery(const Arguments&, std::uint64_t);
    CommandOutcome zeroSave(const Arguments&, std::uint64_t);
    CommandOutcome measuringMode(const Arguments&, std::uint64_t);
    CommandOutcome optionSetting(const std::string& keyword, const Arguments&, unsigned events);
    CommandOutcome filter(const Arguments&, std::uint64_t);
    CommandOutcome energyThreshold(const Arguments&, std::uint64_t);
    CommandOutcome diffuser(const Arguments&, std::uint64_t);
    CommandOutcome pulseLength(const Arguments&, std::uint64_t);
    CommandOutcome averaging(const Arguments&, std::uint64_t);
    CommandOutcome quarnMode(const Arguments&, std::uint64_t);
    CommandOutcome pyroThreshold(const Arguments&, std::uint64_t);
    CommandOutcome selectRange(const Arguments&, std::uint64_t);
    CommandOutcome selectWavelength(const Arguments&, std::uint64_t);
    CommandOutcome setWavelength(const Arguments&, std::uint64_t);
    CommandOutcome eraseWavelength(const Arguments&, std::uint64_t);
    CommandOutcome defineWavelength(const Arguments&, std::uint64_t);
    CommandOutcome lineFrequency(const Arguments&, std::uint64_t);
    CommandOutcome analogOutput(const Arguments&, std::uint64_t);
    CommandOutcome responseFactor(const Arguments&, std::uint64_t);
    CommandOutcome calibrationFactors(const Arguments&, std::uint64_t);
    CommandOutcome calibrationDates(const Arguments&, std::uint64_t);
    CommandOutcome timeStamps(const Arguments&, std::uint64_t);
    CommandOutcome eventMode(const Arguments&, std::uint64_t);
    CommandOutcome pfpPulseLength(const Arguments&, std::uint64_t);
    CommandOutcome lowFreqPowerCycle(const Arguments&, std::uint64_t);
    CommandOutcome enterLoader(const Arguments&, std::uint64_t);
    CommandOutcome saveToFlash(const Arguments&, std::uint64_t);
    CommandOutcome saveInstrument(const Arguments&, std::uint64_t);
    CommandOutcome store(const std::string& owner, HeadFlash::Group group,
                         std::vector<std::string> commands);

    CommandOutcome wavelengthResult(const std::string& error) const;

    // The commands that set again what each save command keeps.
    std::vector<std::string> savedCommands(HeadFlash::Group group) const;
    std::vector<std::string> settingsCommands() const;
    std::vector<std::string> calibrationCommands() const;
    std::vector<std::string> responseCommands() const;
    std::vector<std::string> instrumentCommands() const;
    // Who the flash keeps the sensor's groups for.
    std::string sensorOwner() const;
    // The sensor and the instrument as delivered, with what the flash keeps set again.
    void startFromFlash();
    // What the flash keeps of `owner`, group by group.
    void replay(const std::string& owner);
    // What the factors changed since delivery make of the values the sensor sees.
    double readingFactor() const;
    // The fourth value of the CQ reply: the delivered sensitivity, following the overall factor.
    double sensitivity() const;

    // MA and DS, which IC saves.
    struct InstrumentConfiguration {
        OptionList lineFrequency{{"50Hz", "60Hz"}, 1};
        int analogOutputVolts = 2;
    };

    // The attached sensor as it was delivered, and as it runs now.
    HeadProfile m_delivered;
    HeadProfile m_profile;
    HeadFlash m_flash;
    int m_firmwareVersion;
    std::string m_instrumentSerial = "104233";
    InstrumentConfiguration m_instrument;
    // HRRL: a line with the characters the meter must cut at.
    std::string m_revisionLine = "Head rev 2.1|build 77^3";
    int m_timeStamps = 1;
    // __EV: 1 streams readings and events, 2 events only.
    int m_eventMode = 1;
    ZeroingProcess m_zeroing;
    StreamGenerator m_generator;
};

}  // namespace sim::head
