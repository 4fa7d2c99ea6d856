#include "sim/head/HeadSimulator.h"

#include "sim/head/HeadDriver.h"

namespace sim::head {

HeadSimulator::HeadSimulator(board::BoardState& board, HeadProfile profile, HeadTimings timings)
    : m_head(std::make_shared<SimulatedHead>(std::move(profile), timings)),
      m_firmwareFile(board.runDir() / firmwareFileName),
      m_registration(L"ANM0:", std::make_shared<HeadDriver>(m_head)),
      m_pacer([head = m_head] { head->produceStreamBlock(); }, timings.streamPeriodMs) {
    if (std::optional<int> kept = m_firmwareFile.load()) {
        m_head->setFirmwareVersion(*kept);
    }
    m_head->onFirmwareVersionChanged([file = m_firmwareFile](int version) { file.save(version); });
    m_head->setPowered(board.headPowered());
    // The board keeps its observers for its whole life; the head may go first.
    std::weak_ptr<SimulatedHead> weakHead = m_head;
    board.onHeadPowerChanged([weakHead](bool on) {
        if (auto head = weakHead.lock()) {
            head->setPowered(on);
        }
    });
}

void HeadSimulator::setTimings(const HeadTimings& timings) {
    m_head->setTimings(timings);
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
    if (option == "start-in-loader") {
        m_head->startInLoader();
        return true;
    }
    return m_head->applyFault(option);
}

}  // namespace sim::head

namespace sim::head {

void HeadSimulator::setFirmwareVersion(int version) {
    m_head->setFirmwareVersion(version);
}

void HeadSimulator::setUpgradeVersion(int version) {
    m_head->setUpgradeVersion(version);
}

}  // namespace sim::head
