#pragma once
// The stream driver "ANM0:" in front of the simulated head: every open file passes the four
// control codes to the one head.

#include <memory>

#include "platform/kernel/Devices.h"
#include "sim/head/SimulatedHead.h"

namespace sim::head {

class HeadDriver final : public platform::kernel::StreamDriver {
public:
    explicit HeadDriver(std::shared_ptr<SimulatedHead> head) : m_head(std::move(head)) {}

    std::shared_ptr<platform::kernel::OpenFile> open(DWORD access, DWORD shareMode) override;

private:
    std::shared_ptr<SimulatedHead> m_head;
};

}  // namespace sim::head
