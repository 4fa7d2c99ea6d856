/*
 * Gives each open its own file object while all of them share ownership of one head, so control
 * calls from different files reach the same state; the access and share modes are ignored.
 */
#include "sim/head/HeadDriver.h"

namespace sim::head {

namespace {

class HeadFile final : public platform::kernel::OpenFile {
public:
    explicit HeadFile(std::shared_ptr<SimulatedHead> head) : m_head(std::move(head)) {}

    BOOL ioControl(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize,
                   DWORD* bytesReturned) override {
        return m_head->ioControl(code, in, inSize, out, outSize, bytesReturned);
    }

private:
    std::shared_ptr<SimulatedHead> m_head;
};

}  // namespace

std::shared_ptr<platform::kernel::OpenFile> HeadDriver::open(DWORD, DWORD) {
    return std::make_shared<HeadFile>(m_head);
}

}  // namespace sim::head
