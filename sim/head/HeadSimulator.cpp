/*
 * Joins a simulated head to the program: it registers the driver, paces the stream, follows the
 * board's head power line and carries the firmware version and the settings from one run to the
 * next. Construction restores both files first, then installs the observers that write them, and
 * then applies the power. Later calls go to the one SimulatedHead, which the driver and the pacer
 * are given as well. The checks and the help text are static, so the program can use them before
 * it builds a simulator.
 */
#include "sim/head/HeadSimulator.h"

#include <algorithm>
#include <charconv>

#include "sim/head/HeadDriver.h"
#include "sim/head/HeadFaults.h"
#include "sim/head/KeptSettingsCheck.h"
#include "sim/head/ValueSequence.h"

namespace sim::head {

namespace {
// The one fault that is a mode of the head rather than a HeadFaults entry.
constexpr std::string_view startInLoader = "start-in-loader";

board::KeptFile firmwareFileOf(const std::filesystem::path& runDir) {
    return board::KeptFile("the head's firmware file", runDir / HeadSimulator::firmwareFileName,
                           "the head starts with no version kept from an earlier run");
}

board::KeptFile settingsFileOf(const std::filesystem::path& runDir) {
    return board::KeptFile("the head's settings file", runDir / HeadSimulator::settingsFileName,
                           "the head starts with the settings it was delivered with");
}

// The version a firmware file holds (digits and a line end, as written); null when it holds none.
std::optional<int> versionIn(const std::string& text) {
    const std::string_view number(text.data(), text.size() - (text.ends_with('\n') ? 1 : 0));
    int version = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), version);
    // The whole text must be the number: "123" and a line end give 123, while "123x" or "123\r\n"
    // leave characters over and give none. from_chars reads a minus sign for an int, so negative
    // numbers are refused separately.
    if (error != std::errc{} || end != number.data() + number.size() || number.empty() ||
        number[0] == '-') {
        return std::nullopt;
    }
    return version;
}
}  // namespace

HeadSimulator::HeadSimulator(board::BoardState& board, HeadProfile profile, HeadTimings timings)
    : m_head(std::make_shared<SimulatedHead>(std::move(profile), timings)),
      m_firmwareFile(board.runDir() / firmwareFileName),
      m_settingsFile(board.runDir() / settingsFileName),
      m_registration(L"ANM0:", std::make_shared<HeadDriver>(m_head)),
      m_pacer([head = m_head] { head->produceStreamBlock(); }, timings.streamPeriodMs) {
    loadFirmwareVersion(firmwareFileOf(board.runDir()));
    loadSettings(settingsFileOf(board.runDir()));
    // Installed after the files are loaded, so that taking a kept value back does not write it out
    // again. The lambdas hold their own copies of the file objects.
    m_head->onFirmwareVersionChanged(
        [file = m_firmwareFile](int version) { file.write(std::to_string(version) + "\n"); });
    m_head->onFlashChanged([file = m_settingsFile](const HeadFlash& flash) { file.write(flash.text()); });
    // The line may be on already, so its present state is applied before later changes are
    // followed; setPowered ignores a repeated state.
    m_head->setPowered(board.headPowered());
    // The board keeps its observers for its whole life; the head may go first.
    std::weak_ptr<SimulatedHead> weakHead = m_head;
    board.onHeadPowerChanged([weakHead](bool on) {
        if (auto head = weakHead.lock()) {
            head->setPowered(on);
        }
    });
}

void HeadSimulator::loadFirmwareVersion(const board::KeptFile& file) {
    const std::optional<std::string> kept = file.read(m_damageLines);
    if (!kept) {
        return;
    }
    if (const std::optional<int> version = versionIn(*kept)) {
        m_head->setFirmwareVersion(*version);
        return;
    }
    const std::string firstLine = kept->substr(0, kept->find('\n'));
    m_damageLines.push_back(
        file.damaged("'" + board::shownExcerpt(firstLine) + "' is no version number"));
}

void HeadSimulator::loadSettings(const board::KeptFile& file) {
    const std::optional<std::string> kept = file.read(m_damageLines);
    if (!kept) {
        return;
    }
    if (kept->find_first_not_of(" \t\r\n") == std::string::npos) {
        // Every save writes its lines: a file without one was cut or emptied outside the meter.
        m_damageLines.push_back(file.damaged("it holds no line"));
    } else if (const std::optional<std::string> damage = KeptSettingsCheck::damage(*kept)) {
        // The consequence is worded here because the lines that do count are still loaded below.
        m_damageLines.push_back(file.damaged(*damage, "the head starts without them"));
    }
    // Reached after a damage report too, so that one bad line does not cost the user the other
    // settings.
    m_head->loadFlash(HeadFlash::parse(*kept));
}

void HeadSimulator::setTimings(const HeadTimings& timings) {
    m_head->setTimings(timings);
    // The pacer has its own period; with the head's copy alone changed, the readings would be
    // spaced for one period and produced at another.
    m_pacer.setPeriod(timings.streamPeriodMs);
}

bool HeadSimulator::selectProfile(std::string_view name) {
    std::optional<HeadProfile> profile = HeadProfile::named(name);
    if (!profile) {
        return false;
    }
    m_head->setProfile(std::move(*profile));
    return true;
}

bool HeadSimulator::setValueSequence(std::string_view spec) {
    std::optional<ValueSequence> values = ValueSequence::parse(spec);
    if (!values) {
        return false;
    }
    m_head->setValues(std::move(*values));
    return true;
}

bool HeadSimulator::injectFault(std::string_view option) {
    if (option == startInLoader) {
        m_head->startInLoader();
        return true;
    }
    return m_head->applyFault(option);
}

std::string HeadSimulator::faultHelp() {
    auto line = [](std::string_view option, std::string_view effect) {
        std::string text = "    " + std::string(option);
        // Effects start in column 29, with at least one blank before them: "start-in-loader" makes
        // 19 characters with its indent and gets 10 blanks.
        text.resize(std::max<std::size_t>(text.size() + 1, 29), ' ');
        return text + std::string(effect) + "\n";
    };
    std::string text;
    for (const auto& row : HeadFaults::help())
        text += line(row.option, row.effect);
    return text + line(startInLoader, "the head starts in its firmware loader");
}

bool HeadSimulator::checkOptions(std::string_view profile, std::string_view values,
                                 const std::vector<std::string>& faults, std::string& error) {
    if (!HeadProfile::named(profile)) {
        error = "unknown head profile '" + std::string(profile) + "'";
        return false;
    }
    // An empty text means that no sequence was given, which is no error.
    if (!values.empty() && !ValueSequence::parse(values)) {
        error = "bad head value sequence '" + std::string(values) + "'";
        return false;
    }
    // A throwaway object tries the fault texts, so no head is changed. It does not know
    // "start-in-loader", which is therefore compared first.
    HeadFaults probe;
    for (const auto& fault : faults) {
        if (fault != startInLoader && !probe.apply(fault)) {
            error = "unknown head fault '" + fault + "'";
            return false;
        }
    }
    return true;
}

}  // namespace sim::head

namespace sim::head {

// A version other than the present one also reaches the firmware file, through the observer set in
// the constructor.
void HeadSimulator::setFirmwareVersion(int version) {
    m_head->setFirmwareVersion(version);
}

void HeadSimulator::setUpgradeVersion(SimulatedHead::UpgradeVersion version) {
    m_head->setUpgradeVersion(std::move(version));
}

void HeadSimulator::setUpgradeVersion(int version) {
    m_head->setUpgradeVersion(version);
}

}  // namespace sim::head
