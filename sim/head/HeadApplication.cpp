/*
 * Answers the head's text commands and keeps the settings they change. execute splits a line,
 * finds its keyword in a table and calls the handler, which reads or changes the working profile
 * or the instrument settings and returns a reply with event bits. A save turns the current
 * settings back into commands and stores them in m_flash; at a start or plug-in these are replayed
 * through execute over a fresh copy of the delivered profile. produceReadings makes the reading
 * lines, scaled by how far the factors have moved from the delivered ones.
 */
#include "sim/head/HeadApplication.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/kernel/Format.h"
#include "sim/head/HeadEvents.h"

using platform::kernel::formatA;

namespace sim::head {

namespace {

const std::string notSupported = "?NOT SUPPORTED";
const std::string badParameter = "?BAD PARAMETER";

CommandOutcome reply(std::string text, unsigned events = 0) {
    CommandOutcome outcome;
    outcome.reply = std::move(text);
    outcome.events = events;
    return outcome;
}

// The value of argument `index`, read as the head reads it (text without a number is 0).
int integer(const std::vector<std::string>& arguments, std::size_t index) {
    // A missing argument gives 0 as well, which many of the setting handlers take as a question.
    // Text after the digits is ignored, so 12abc reads as 12.
    return index < arguments.size()
               ? static_cast<int>(std::strtol(arguments[index].c_str(), nullptr, 10))
               : 0;
}

// Argument `index` as a whole decimal number, all of it; null when it is missing or is none.
std::optional<int> wholeNumber(const std::vector<std::string>& arguments, std::size_t index) {
    if (index >= arguments.size()) {
        return std::nullopt;
    }
    const std::string& text = arguments[index];
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: 12abc converts without an error but stops before the end, while empty
    // text or a number too large for int reports an error. from_chars takes no plus sign, so +5 is
    // null too.
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Factors go over the wire in units of 1/10000; the head takes them up to 2.0.
constexpr int factorUnitsPerOne = 10000;
constexpr int highestFactorUnits = 20000;
// The lowest CQ factor (0.0002) and the lowest RQ factor (0.0001).
constexpr int lowestCalibrationUnits = 2;
constexpr int lowestResponseUnits = 1;

// Both ends are included: with the CQ lowest of 2, the units 2 and 20000 pass, while 1 and 20001
// do not.
bool takesFactor(int units, int lowest) {
    return units >= lowest && units <= highestFactorUnits;
}

// Rounding undoes the division made when the factor was set. The product can land just under the
// whole number, and cutting it off would save one unit less; takeBack, which compares the saved
// text, would then not recognise its own line.
std::string factorUnits(double factor) {
    return std::to_string(std::lround(factor * factorUnitsPerOne));
}

// The exposure (4) and dosage (10) modes accumulate the readings of a run and stream pulse lines.
bool accumulates(int mode) {
    return mode == 4 || mode == 10;
}

// The energy mode (3) and the accumulating modes, which sum a power over time, measure an energy.
bool measuresEnergy(int mode) {
    return mode == 3 || accumulates(mode);
}

// Splits at runs of spaces and yields no empty words, so "WD  1 532 " gives WD, 1 and 532. Other
// characters, tabs included, stay within a word.
std::vector<std::string> splitArguments(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = text.find_first_not_of(' ', i);
        if (start == std::string::npos) {
            break;
        }
        std::size_t end = text.find(' ', start);
        // For the last word end is npos, and the huge count that results makes substr stop at the
        // end of the text.
        words.push_back(text.substr(start, end - start));
        i = end == std::string::npos ? text.size() : end;
    }
    return words;
}

}  // namespace

// Keywords are compared whole and with their case, which is why Bq and BQ need an entry each. A
// setting that is to survive a restart must have its keyword here and in keptGroups, since a
// replay passes through both.
const HeadApplication::Entry HeadApplication::commandTable[] = {
    {"VE", &HeadApplication::version},          {"II", &HeadApplication::instrumentSerial},
    {"HI", &HeadApplication::headInfo},         {"HT", &HeadApplication::headSubType},
    {"VH", &HeadApplication::sensorVersion},    {"IC", &HeadApplication::saveInstrument},
    {"AR", &HeadApplication::ranges},           {"AW", &HeadApplication::wavelengths},
    {"GU", &HeadApplication::rangeInUse},       {"SI", &HeadApplication::units},
    {"BI2", &HeadApplication::beamEnables},     {"BI5", &HeadApplication::beamDistances},
    {"RR", &HeadApplication::registerRead},     {"SA", &HeadApplication::adjustmentRead},
    {"SR", &HeadApplication::statusRead},       {"AD", &HeadApplication::analogRead},
    {"WR", &HeadApplication::acknowledge},      {"HRRL", &HeadApplication::revisionLine},
    {"ZA", &HeadApplication::zeroAbort},        {"ZE", &HeadApplication::zeroStart},
    {"ZQ", &HeadApplication::zeroQuery},        {"ZS", &HeadApplication::zeroSave},
    {"HRDN", &HeadApplication::acknowledge},    {"MM", &HeadApplication::measuringMode},
    {"FQ", &HeadApplication::filter},           {"ET", &HeadApplication::energyThreshold},
    {"DQ", &HeadApplication::diffuser},         {"PL", &HeadApplication::pulseLength},
    {"AQ", &HeadApplication::averaging},        {"Bq", &HeadApplication::quarnMode},
    // The meter's host link relays the Quarn command as the host typed it, in upper case.
    {"BQ", &HeadApplication::quarnMode},
    {"UT", &HeadApplication::pyroThreshold},    {"WN", &HeadApplication::selectRange},
    {"WI", &HeadApplication::selectWavelength}, {"WL", &HeadApplication::setWavelength},
    {"WE", &HeadApplication::eraseWavelength},  {"WD", &HeadApplication::defineWavelength},
    {"MA", &HeadApplication::lineFrequency},    {"DS", &HeadApplication::analogOutput},
    {"RQ", &HeadApplication::responseFactor},   {"CQ", &HeadApplication::calibrationFactors},
    {"DC", &HeadApplication::calibrationDates}, {"HC", &HeadApplication::saveToFlash},
    {"SO", &HeadApplication::acknowledge},      {"__XP", &HeadApplication::exposure},
    {"__TS", &HeadApplication::timeStamps},     {"__EV", &HeadApplication::eventMode},
    {"EP", &HeadApplication::pfpPulseLength},   {"AAPC", &HeadApplication::lowFreqPowerCycle},
    {"DL", &HeadApplication::enterLoader},
};

// Members are initialised in the order of their declaration, so m_delivered has to be declared
// before m_profile: it copies the parameter that m_profile then moves from. Nothing is replayed
// here; loadFlash brings in the stored settings.
HeadApplication::HeadApplication(HeadProfile profile, int firmwareVersion)
    : m_delivered(profile), m_profile(std::move(profile)), m_firmwareVersion(firmwareVersion) {
    m_generator.setValues(m_profile.values);
}

// What each save writes (settingsCommands and its neighbours), for the sensor or the instrument.
const HeadApplication::KeptGroup HeadApplication::keptGroups[] = {
    {HeadFlash::Group::settings,
     false,
     {"MM", "WN", "ET", "AQ", "DQ", "PL", "Bq", "FQ", "UT", "EP", "AAPC", "WE", "WD", "WI"}},
    {HeadFlash::Group::calibration, false, {"CQ"}},
    {HeadFlash::Group::response, false, {"RQ"}},
    {HeadFlash::Group::instrument, true, {"MA", "DS"}},
};

// The first word is the keyword and the rest are arguments: "CQ 1 10500" calls calibrationFactors
// with 1 and 10500. The space matters, because "CQ1" is looked up as one keyword and refused. An
// empty or blank line gets the same refusal as an unknown command.
CommandOutcome HeadApplication::execute(const std::string& command, std::uint64_t nowMs) {
    Arguments words = splitArguments(command);
    if (words.empty()) {
        return reply("?BAD COMMAND");
    }
    Arguments arguments(words.begin() + 1, words.end());
    for (const Entry& entry : commandTable) {
        if (words.front() == entry.keyword) {
            return (this->*entry.handler)(arguments, nowMs);
        }
    }
    return reply("?BAD COMMAND");
}

// Adds its event bits to those already in events, so the caller must have initialised it. Without
// a sensor, or after "__EV 2", the generator is not even called, so a running exposure gains no
// pulses from this call.
std::vector<std::string> HeadApplication::produceReadings(int count, std::uint64_t nowMs,
                                                          std::uint64_t spacingMs,
                                                          unsigned& events) {
    std::vector<std::string> lines;
    if (!m_profile.sensorPresent() || m_eventMode == 2) {
        return lines;
    }
    StreamFormat format = m_profile.stream;
    format.records = accumulates(m_profile.mode) ? StreamFormat::Records::pulses
                                                 : StreamFormat::Records::samples;
    format.timeStamps = m_timeStamps == 2;
    // Taken once for the batch, so a changed factor shows from the next call on.
    format.scale = readingFactor();
    // The generator is given thousandths of a millisecond: a spacing of 100 goes down as 100000.
    auto readings = m_generator.produce(count, format, static_cast<std::int64_t>(nowMs) * 1000,
                                        static_cast<std::int64_t>(spacingMs) * 1000);
    for (GeneratedReading& reading : readings) {
        // A reading that carries a word instead of a number must not move the range, so the word
        // is tested first and follow is then not called. Several range changes within one batch
        // still set a single event bit.
        if (reading.value.word.empty() && m_profile.ranges.follow(reading.value.value)) {
            events |= events::rangeChanged;
        }
        lines.push_back(std::move(reading.line));
    }
    return lines;
}

// Swaps the sensor while the head keeps running. The instrument settings, the time-stamp state and
// the event mode stay, as they do not belong to the sensor; a running exposure and a zeroing are
// cleared.
void HeadApplication::plugIn(HeadProfile profile) {
    m_delivered = std::move(profile);
    m_profile = m_delivered;
    // Has to come after m_delivered is replaced, because sensorOwner builds its name from it, and
    // after m_profile is, because the replayed commands change that copy.
    replay(sensorOwner());
    m_generator.setValues(m_profile.values);
    m_generator.exposure().command("I", 0);
    m_zeroing.reset();
}

// Brings back the start-up state: settings changed since their last save are lost, while m_flash
// itself is kept and read again. Time stamps and event mode have no saved form and return to 1.
void HeadApplication::restart() {
    m_timeStamps = 1;
    m_eventMode = 1;
    m_generator.exposure().command("I", 0);
    m_zeroing.reset();
    startFromFlash();
}

// Takes effect at once and drops unsaved changes to the profile and the instrument. Unlike
// restart, it leaves the time stamps, the event mode, a running exposure and a zeroing as they
// are.
void HeadApplication::loadFlash(HeadFlash flash) {
    m_flash = std::move(flash);
    startFromFlash();
}

// The delivered values go in first and the stored commands on top, so a setting that was never
// saved falls back to its delivered or default value. Resetting after the replay would wipe what
// it restored.
void HeadApplication::startFromFlash() {
    m_profile = m_delivered;
    m_instrument = InstrumentConfiguration{};
    replay(sensorOwner());
    replay(HeadFlash::instrument);
}

// Goes through the groups of both owners whichever one is asked for; takeBack turns down a line
// whose group does not fit the owner. Its result is not used here, so one refused line does not
// stop the ones after it.
void HeadApplication::replay(const std::string& owner) {
    for (const KeptGroup& kept : keptGroups) {
        for (const std::string& command : m_flash.commands(owner, kept.group)) {
            takeBack(owner, kept.group, command);
        }
    }
}

// Only the commands a save of the group writes, and through the command table, so that a kept
// value the head would refuse now stays as delivered, and a kept line can never do what no save
// stores (start a zeroing, enter the loader). The command is taken when the group's save would
// write it again now: the head holds what it says (a mode the sensor lacks is answered, and left).
bool HeadApplication::takeBack(const std::string& owner, HeadFlash::Group group,
                               const std::string& command) {
    const bool ofInstrument = owner == HeadFlash::instrument;
    // A line without a space is all keyword, as find then gives npos.
    const std::string keyword = command.substr(0, command.find(' '));
    for (const KeptGroup& kept : keptGroups) {
        if (kept.group != group || kept.ofInstrument != ofInstrument)
            continue;
        if (std::find(kept.keywords.begin(), kept.keywords.end(), keyword) == kept.keywords.end())
            return false;
        // Reply and events are dropped, so a replay announces no setting change. Time 0 will do
        // because none of the kept keywords has a handler that reads the clock; one that does
        // could not simply be added to keptGroups.
        execute(command, 0);
        const std::vector<std::string> saved = savedCommands(group);
        // Judged by the exact text and not by the reply: with the response factor at 1.0, "RQ 0"
        // merely asks and is answered with a star, but a save would write "RQ 10000", so the line
        // counts as not taken.
        return std::find(saved.begin(), saved.end(), command) != saved.end();
    }
    return false;
}

// Used by the saves and by takeBack alike, so what is written and what is recognised on the way
// back come from the same lists. A new group needs a case here and an entry in keptGroups.
std::vector<std::string> HeadApplication::savedCommands(HeadFlash::Group group) const {
    switch (group) {
        case HeadFlash::Group::settings:
            return settingsCommands();
        case HeadFlash::Group::calibration:
            return calibrationCommands();
        case HeadFlash::Group::response:
            return responseCommands();
        case HeadFlash::Group::instrument:
            return instrumentCommands();
    }
    return {};
}

// Type code and serial number together name the owner, so two sensors of one type keep separate
// settings. A change to this form would leave settings stored under the old name unfound.
std::string HeadApplication::sensorOwner() const {
    return m_delivered.typeCode + "-" + m_delivered.serialNumber;
}

double HeadApplication::readingFactor() const {
    const auto changed = [](double now, double delivered) {
        return delivered != 0.0 ? now / delivered : 1.0;
    };
    double factor = 1.0;
    if (m_profile.calibration && m_delivered.calibration) {
        factor *= changed(m_profile.calibration->overall, m_delivered.calibration->overall) *
                  changed(m_profile.calibration->laser, m_delivered.calibration->laser);
    }
    // The response factor is one of power measurement.
    if (!measuresEnergy(m_profile.mode) && m_profile.responseFactor && m_delivered.responseFactor) {
        // A factor delivered as 1.0 and set to 0.5 halves the readings; modes 3, 4 and 10 leave it
        // out.
        factor *= changed(*m_profile.responseFactor, *m_delivered.responseFactor);
    }
    return factor;
}

// Takes exactly one argument, a capital S, C or R; a missing, lower-case or additional one is
// refused before anything is stored.
CommandOutcome HeadApplication::saveToFlash(const Arguments& arguments, std::uint64_t) {
    static const struct {
        const char* letter;
        HeadFlash::Group group;
    } saves[] = {
        {"S", HeadFlash::Group::settings},
        {"C", HeadFlash::Group::calibration},
        {"R", HeadFlash::Group::response},
    };
    for (const auto& save : saves) {
        if (arguments.size() == 1 && arguments[0] == save.letter) {
            std::vector<std::string> commands = savedCommands(save.group);
            // What the sensor does not have (a response factor on the photodiode) is not saved,
            // as it is not set: a save that kept no line would leave a file that says nothing.
            if (commands.empty()) {
                return reply(notSupported);
            }
            return store(sensorOwner(), save.group, std::move(commands));
        }
    }
    return reply(badParameter);
}

// Needs no check for an empty list, since the instrument's two settings are there with or without
// a sensor. Arguments are ignored.
CommandOutcome HeadApplication::saveInstrument(const Arguments&, std::uint64_t) {
    return store(HeadFlash::instrument, HeadFlash::Group::instrument,
                 savedCommands(HeadFlash::Group::instrument));
}

// Changes m_flash in memory and writes no file itself; flashChanged tells the caller that there is
// new content to keep.
CommandOutcome HeadApplication::store(const std::string& owner, HeadFlash::Group group,
                                      std::vector<std::string> commands) {
    m_flash.store(owner, group, std::move(commands));
    CommandOutcome outcome = reply("*");
    outcome.flashChanged = true;
    return outcome;
}

// Writes each setting in the form its own handler accepts, and nothing for a part the sensor
// lacks. A line whose keyword is not listed for the settings group in keptGroups would be stored
// but turned down at the next replay.
std::vector<std::string> HeadApplication::settingsCommands() const {
    std::vector<std::string> commands;
    if (!m_profile.modes.empty()) {
        commands.push_back("MM " + std::to_string(m_profile.mode));
    }
    if (!m_profile.ranges.empty()) {
        commands.push_back("WN " + std::to_string(m_profile.ranges.selected()));
    }
    // The map's keys serve as the command keywords, so an option must be filed under a keyword the
    // command table knows.
    for (const auto& [keyword, setting] : m_profile.options) {
        commands.push_back(keyword + " " + std::to_string(setting.current()));
    }
    if (m_profile.threshold) {
        commands.push_back("UT " + std::to_string(m_profile.threshold->current));
    }
    if (m_profile.pfpPulseLength) {
        commands.push_back("EP " + std::to_string(*m_profile.pfpPulseLength));
    }
    if (m_profile.lowFreqPowerCycle) {
        commands.push_back("AAPC " + std::to_string(*m_profile.lowFreqPowerCycle));
    }
    for (std::string& command : m_profile.wavelengths.commands()) {
        commands.push_back(std::move(command));
    }
    return commands;
}

std::vector<std::string> HeadApplication::calibrationCommands() const {
    if (!m_profile.calibration) {
        return {};
    }
    return {"CQ 1 " + factorUnits(m_profile.calibration->overall),
            "CQ 2 " + factorUnits(m_profile.calibration->laser)};
}

std::vector<std::string> HeadApplication::responseCommands() const {
    if (!m_profile.responseFactor) {
        return {};
    }
    return {"RQ " + factorUnits(*m_profile.responseFactor)};
}

std::vector<std::string> HeadApplication::instrumentCommands() const {
    return {"MA " + std::to_string(m_instrument.lineFrequency.current()),
            "DS " + std::to_string(m_instrument.analogOutputVolts)};
}

// The number holds the version in hundredths: 305 is answered as *SA3.05, the zero coming from the
// padding to two digits.
CommandOutcome HeadApplication::version(const Arguments&, std::uint64_t) {
    return reply(formatA("*SA%d.%02d", m_firmwareVersion / 100, m_firmwareVersion % 100));
}

CommandOutcome HeadApplication::instrumentSerial(const Arguments&, std::uint64_t) {
    return reply("* VX " + m_instrumentSerial + " A");
}

// The name is cut or padded to exactly 12 characters, so a reader can find its end even when it
// contains spaces. The capabilities go out in hexadecimal: 31 is sent as 1F.
CommandOutcome HeadApplication::headInfo(const Arguments&, std::uint64_t) {
    return reply(formatA("* %s %s %-12.12s %X", m_profile.typeCode.c_str(),
                         m_profile.serialNumber.c_str(), m_profile.name.c_str(),
                         m_profile.capabilities));
}

CommandOutcome HeadApplication::headSubType(const Arguments&, std::uint64_t) {
    return reply("* " + m_profile.subTypeCode);
}

CommandOutcome HeadApplication::sensorVersion(const Arguments&, std::uint64_t) {
    return reply(m_profile.sensorVersion.empty() ? notSupported : "*" + m_profile.sensorVersion);
}

// Serves the commands that are accepted without any effect (WR, HRDN and SO); their arguments are
// not looked at.
CommandOutcome HeadApplication::acknowledge(const Arguments&, std::uint64_t) {
    return reply("*");
}

CommandOutcome HeadApplication::ranges(const Arguments&, std::uint64_t) {
    if (m_profile.ranges.empty()) {
        return reply(notSupported);
    }
    // A power head measures single shots in joules in its Energy mode: the same full scales, as
    // energies.
    const bool energies = m_profile.mode == 3 && m_profile.units == "W";
    // Only mode 3 asks for joules here. In modes 4 and 10 units answers J, yet the full scales
    // keep the power form.
    return reply(m_profile.ranges.reply(energies ? "J" : ""));
}

CommandOutcome HeadApplication::wavelengths(const Arguments&, std::uint64_t) {
    return reply(m_profile.wavelengths.reply());
}

// Reports the range in use, which is asked for separately from the selected one; a save keeps the
// selected one.
CommandOutcome HeadApplication::rangeInUse(const Arguments&, std::uint64_t) {
    if (m_profile.ranges.empty()) {
        return reply(notSupported);
    }
    return reply("* " + std::to_string(m_profile.ranges.rangeInUse()));
}

CommandOutcome HeadApplication::units(const Arguments&, std::uint64_t) {
    if (m_profile.units.empty()) {
        return reply(notSupported);
    }
    // A power head reports the energy it measures in joules, as a real head does.
    const bool energy = measuresEnergy(m_profile.mode) && m_profile.units == "W";
    return reply("* " + (energy ? std::string("J") : m_profile.units));
}

CommandOutcome HeadApplication::beamEnables(const Arguments&, std::uint64_t) {
    if (!m_profile.beam) {
        return reply(notSupported);
    }
    return reply(formatA("* %X 0", m_profile.beam->enables));
}

CommandOutcome HeadApplication::beamDistances(const Arguments&, std::uint64_t) {
    if (!m_profile.beam) {
        return reply(notSupported);
    }
    return reply(
        formatA("* %.1f %.1f", m_profile.beam->firstDistance, m_profile.beam->secondDistance));
}

// The process belongs to the generator, so what is started here is what produceReadings goes on to
// add to. The emptiness test must stay first, as it guards the access to the first argument.
CommandOutcome HeadApplication::exposure(const Arguments& arguments, std::uint64_t nowMs) {
    if (arguments.empty() || !m_generator.exposure().command(arguments[0], nowMs)) {
        return reply(badParameter);
    }
    return reply("*");
}

// A fixed answer, as in the next two handlers: the arguments play no part and no state is read.
CommandOutcome HeadApplication::registerRead(const Arguments&, std::uint64_t) {
    return reply("* 123");
}

CommandOutcome HeadApplication::adjustmentRead(const Arguments&, std::uint64_t) {
    return reply("* 1.5");
}

CommandOutcome HeadApplication::statusRead(const Arguments&, std::uint64_t) {
    return reply("* 7");
}

// The answer follows the argument, so different inputs can be told apart: "AD 3" gives 515, and AD
// alone 512.
CommandOutcome HeadApplication::analogRead(const Arguments& arguments, std::uint64_t) {
    return reply("* " + std::to_string(512 + integer(arguments, 0)));
}

CommandOutcome HeadApplication::revisionLine(const Arguments&, std::uint64_t) {
    return reply("* " + m_revisionLine);
}

// No timer runs here: abort, query and save each hand the current time to m_zeroing, which works
// from that. Having nothing to abort is still answered with a star, not as a refusal.
CommandOutcome HeadApplication::zeroAbort(const Arguments&, std::uint64_t nowMs) {
    return reply(m_zeroing.abort(nowMs) ? "* ZEROING ABORTED" : "* ZEROING NOT STARTED");
}

CommandOutcome HeadApplication::zeroStart(const Arguments&, std::uint64_t nowMs) {
    if (!m_profile.sensorPresent()) {
        return reply(notSupported);
    }
    m_zeroing.start(nowMs);
    return reply("*");
}

CommandOutcome HeadApplication::zeroQuery(const Arguments&, std::uint64_t nowMs) {
    return reply("* " + m_zeroing.statusText(nowMs));
}

// Refused until m_zeroing reports success. Nothing is put into m_flash here, unlike the HC and IC
// saves.
CommandOutcome HeadApplication::zeroSave(const Arguments&, std::uint64_t nowMs) {
    return reply(m_zeroing.save(nowMs) ? "* SAVED" : "?NOT COMPLETED");
}

// The answer is the current mode followed by the offered ones: with 1, 3 and 4 offered and 3
// chosen it is "* 3 1 3 4". Choosing the mode already in use still raises the event.
CommandOutcome HeadApplication::measuringMode(const Arguments& arguments, std::uint64_t) {
    if (m_profile.modes.empty()) {
        return reply(notSupported);
    }
    int mode = integer(arguments, 0);
    unsigned events = 0;
    for (int offered : m_profile.modes) {
        if (offered == mode) {
            m_profile.mode = mode;
            events = events::settingChanged;
        }
    }
    // A value that names no offered mode (0 asks) leaves the mode and is answered alike.
    std::string text = "* " + std::to_string(m_profile.mode);
    for (int offered : m_profile.modes) {
        text += " " + std::to_string(offered);
    }
    return reply(text, events);
}

// Shared by the option commands. Options count from 1, and 0 or no argument asks for the list. The
// caller's events are returned only after a selection, so a question or a refusal announces no
// change.
CommandOutcome HeadApplication::optionSetting(const std::string& keyword,
                                              const Arguments& arguments, unsigned events) {
    auto it = m_profile.options.find(keyword);
    if (it == m_profile.options.end()) {
        return reply(notSupported);
    }
    OptionList& setting = it->second;
    int option = integer(arguments, 0);
    if (option == 0) {
        return reply(setting.reply());
    }
    // Guards the lookup below, which subtracts 1 to get an index: with three options 1 to 3 pass,
    // while -1 and 4 are refused.
    if (option < 1 || option > static_cast<int>(setting.options().size())) {
        return reply(badParameter);
    }
    // Such an entry holds its place in the numbering but cannot be chosen, and the current option
    // stays.
    if (setting.options()[static_cast<std::size_t>(option - 1)] == "N/A") {
        return reply("?NOT AVAILABLE");
    }
    setting.select(option);
    return reply(setting.reply(), events);
}

// The one option command that raises a second event beside settingChanged.
CommandOutcome HeadApplication::filter(const Arguments& arguments, std::uint64_t) {
    return optionSetting("FQ", arguments, events::settingChanged | events::filterChanged);
}

CommandOutcome HeadApplication::energyThreshold(const Arguments& arguments, std::uint64_t) {
    return optionSetting("ET", arguments, events::settingChanged);
}

CommandOutcome HeadApplication::diffuser(const Arguments& arguments, std::uint64_t) {
    return optionSetting("DQ", arguments, events::settingChanged);
}

CommandOutcome HeadApplication::pulseLength(const Arguments& arguments, std::uint64_t) {
    return optionSetting("PL", arguments, events::settingChanged);
}

CommandOutcome HeadApplication::averaging(const Arguments& arguments, std::uint64_t) {
    return optionSetting("AQ", arguments, events::settingChanged);
}

// Passes "Bq" for both spellings, since the option is looked up and saved under that one.
CommandOutcome HeadApplication::quarnMode(const Arguments& arguments, std::uint64_t) {
    return optionSetting("Bq", arguments, events::settingChanged);
}

// A value of 0 asks, and the answer lists the current value and both limits. The limits themselves
// are accepted: between 10 and 100, both ends pass and 9 is refused, leaving the old value.
CommandOutcome HeadApplication::pyroThreshold(const Arguments& arguments, std::uint64_t) {
    if (!m_profile.threshold) {
        return reply(notSupported);
    }
    PyroThreshold& threshold = *m_profile.threshold;
    int value = integer(arguments, 0);
    unsigned events = 0;
    if (value != 0) {
        if (value < threshold.lower || value > threshold.upper) {
            return reply(badParameter);
        }
        threshold.current = value;
        events = events::settingChanged;
    }
    return reply(formatA("* %d %d %d", threshold.current, threshold.lower, threshold.upper),
                 events);
}

// Has no question form: a missing argument reaches select as 0, and its result decides. The answer
// is a bare star, so the range has to be read back with GU.
CommandOutcome HeadApplication::selectRange(const Arguments& arguments, std::uint64_t) {
    if (m_profile.ranges.empty()) {
        return reply(notSupported);
    }
    if (!m_profile.ranges.select(integer(arguments, 0))) {
        return reply(badParameter);
    }
    return reply("*", events::settingChanged);
}

// An empty text means success. Otherwise the text goes out unchanged as the reply, so the
// wavelength list has to word its errors as the head would send them.
CommandOutcome HeadApplication::wavelengthResult(const std::string& error) const {
    return error.empty() ? reply("*", events::settingChanged) : reply(error);
}

CommandOutcome HeadApplication::selectWavelength(const Arguments& arguments, std::uint64_t) {
    return wavelengthResult(m_profile.wavelengths.select(integer(arguments, 0)));
}

CommandOutcome HeadApplication::setWavelength(const Arguments& arguments, std::uint64_t) {
    return wavelengthResult(m_profile.wavelengths.setCurrent(integer(arguments, 0)));
}

CommandOutcome HeadApplication::eraseWavelength(const Arguments& arguments, std::uint64_t) {
    return wavelengthResult(m_profile.wavelengths.erase(integer(arguments, 0)));
}

// Neither argument is checked here; a missing one arrives as 0, and the wavelength list decides
// whether to take it.
CommandOutcome HeadApplication::defineWavelength(const Arguments& arguments, std::uint64_t) {
    return wavelengthResult(
        m_profile.wavelengths.define(integer(arguments, 0), integer(arguments, 1)));
}

// Kept in m_instrument and not in the profile, so it survives a change of sensor; only an IC save
// carries it over a restart.
CommandOutcome HeadApplication::lineFrequency(const Arguments& arguments, std::uint64_t) {
    int option = integer(arguments, 0);
    if (option == 0) {
        return reply(m_instrument.lineFrequency.reply());
    }
    if (!m_instrument.lineFrequency.select(option)) {
        return reply(badParameter);
    }
    return reply(m_instrument.lineFrequency.reply(), events::settingChanged);
}

// Takes 1, 2, 5 or 10 and refuses other values with the old one kept; 0 or no argument only asks.
// Like the line frequency it belongs to the instrument.
CommandOutcome HeadApplication::analogOutput(const Arguments& arguments, std::uint64_t) {
    int volts = integer(arguments, 0);
    unsigned events = 0;
    if (volts != 0) {
        if (volts != 1 && volts != 2 && volts != 5 && volts != 10) {
            return reply(badParameter);
        }
        m_instrument.analogOutputVolts = volts;
        events = events::settingChanged;
    }
    return reply("* " + std::to_string(m_instrument.analogOutputVolts), events);
}

// "RQ 10500" sets 1.05 and is answered "* 1.0500"; "RQ 0" only asks. Reading the whole word makes
// a missing or garbled argument a refusal, where the handlers using integer would take it as 0.
CommandOutcome HeadApplication::responseFactor(const Arguments& arguments, std::uint64_t) {
    if (!m_profile.responseFactor) {
        return reply(notSupported);
    }
    // A value the head does not take (none at all, or one out of its range) is refused whole.
    const std::optional<int> factor = wholeNumber(arguments, 0);
    if (!factor || (*factor != 0 && !takesFactor(*factor, lowestResponseUnits))) {
        return reply(badParameter);
    }
    unsigned events = 0;
    if (*factor != 0) {
        m_profile.responseFactor = static_cast<double>(*factor) / factorUnitsPerOne;
        events = events::settingChanged;
    }
    return reply(formatA("* %.4f", *m_profile.responseFactor), events);
}

// "CQ 1 10500" sets the overall factor to 1.05 and leaves the laser factor alone; "CQ 3 10000" and
// "CQ 1 1" are refused, the latter for being below the lowest value. CQ without an argument is
// refused, not taken as a question.
CommandOutcome HeadApplication::calibrationFactors(const Arguments& arguments, std::uint64_t) {
    if (!m_profile.calibration) {
        return reply(notSupported);
    }
    CalibrationValues& values = *m_profile.calibration;
    const std::optional<int> kind = wholeNumber(arguments, 0);
    if (!kind) {
        return reply(badParameter);
    }
    unsigned events = 0;
    // A kind of 0 or below skips the write and only asks.
    if (*kind >= 1) {
        // A write names the factor (1 overall, 2 laser) and a value the head takes.
        const std::optional<int> units = wholeNumber(arguments, 1);
        if (*kind > 2 || !units || !takesFactor(*units, lowestCalibrationUnits)) {
            return reply(badParameter);
        }
        (*kind == 1 ? values.overall : values.laser) = static_cast<double>(*units) / factorUnitsPerOne;
        events = events::settingChanged;
    }
    // Built after the write, because sensitivity divides by the overall factor that may just have
    // been set.
    return reply(formatA("* %.4f %.4f %g %.10f", values.overall, values.laser, values.third,
                         sensitivity()),
                 events);
}

// The caller must have checked that the profile has calibration values, as they are read here
// without a test. Without delivered values, or with an overall factor of 0, the profile's own
// fourth value is returned unscaled.
double HeadApplication::sensitivity() const {
    // The sensor's sensitivity is its signal per watt, and the overall factor scales the reading:
    // a factor made larger makes the sensor read as that much less sensitive, as the factor
    // screen's prediction assumes.
    const CalibrationValues& now = *m_profile.calibration;
    if (!m_delivered.calibration || now.overall == 0.0) {
        return now.fourth;
    }
    // A sensor delivered with 0.002 at a factor of 1.0 gives 0.0016 once the factor is 1.25. The
    // laser factor has no part in it.
    return m_delivered.calibration->fourth * m_delivered.calibration->overall / now.overall;
}

// 0 or no argument asks for the instrument's dates, and other numbers for the sensor's, which may
// be absent.
CommandOutcome HeadApplication::calibrationDates(const Arguments& arguments, std::uint64_t) {
    if (integer(arguments, 0) == 0) {
        return reply("* " + m_profile.instrumentCalibrationDates);
    }
    return reply(m_profile.calibrationDates.empty() ? notSupported
                                                    : "* " + m_profile.calibrationDates);
}

// State 2 makes produceReadings stamp its lines and 1 stops it. There is no question form, so 0 or
// a missing argument is refused.
CommandOutcome HeadApplication::timeStamps(const Arguments& arguments, std::uint64_t) {
    int state = integer(arguments, 0);
    if (state != 1 && state != 2) {
        return reply(badParameter);
    }
    m_timeStamps = state;
    return reply("* " + std::to_string(state));
}

// State 2 silences produceReadings altogether and 1 lets the lines flow again. It is not saved.
CommandOutcome HeadApplication::eventMode(const Arguments& arguments, std::uint64_t) {
    int state = integer(arguments, 0);
    if (state != 1 && state != 2) {
        return reply(badParameter);
    }
    m_eventMode = state;
    return reply("* " + std::to_string(state));
}

// Accepts 1 to 10000. Since 0 is the question, only a negative or too large value is refused, and
// the old one then stays.
CommandOutcome HeadApplication::pfpPulseLength(const Arguments& arguments, std::uint64_t) {
    if (!m_profile.pfpPulseLength) {
        return reply(notSupported);
    }
    int value = integer(arguments, 0);
    unsigned events = 0;
    if (value != 0) {
        if (value < 1 || value > 10000) {
            return reply(badParameter);
        }
        m_profile.pfpPulseLength = value;
        events = events::settingChanged;
    }
    return reply("* " + std::to_string(*m_profile.pfpPulseLength), events);
}

// Works like pfpPulseLength, with 200000 as the upper end.
CommandOutcome HeadApplication::lowFreqPowerCycle(const Arguments& arguments, std::uint64_t) {
    if (!m_profile.lowFreqPowerCycle) {
        return reply(notSupported);
    }
    int value = integer(arguments, 0);
    unsigned events = 0;
    if (value != 0) {
        if (value < 1 || value > 200000) {
            return reply(badParameter);
        }
        m_profile.lowFreqPowerCycle = value;
        events = events::settingChanged;
    }
    return reply("* " + std::to_string(*m_profile.lowFreqPowerCycle), events);
}

// Does not switch anything itself: the flag asks the caller to pass later commands to the loader.
// FirmwareLoader answers a repeated DL with the same star.
CommandOutcome HeadApplication::enterLoader(const Arguments&, std::uint64_t) {
    CommandOutcome outcome = reply("*");
    outcome.enterLoader = true;
    return outcome;
}

}  // namespace sim::head
