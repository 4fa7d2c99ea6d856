// Every message class of both host-link families reaches its own slot of its family's handler,
// and keeps the session id and port stamped on it.

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <typeinfo>

#include "meter/hostlink/FromPcCommsModule.h"
#include "meter/hostlink/ToPcCommsModule.h"
#include "meter/hostlink/tests/SlotRecorder.h"

namespace {

namespace In = FromPcCommsModule;
namespace Out = ToPcCommsModule;

// In the handlers' slot order.
using IncomingSlots = std::tuple<
    In::UsbAttach, In::UsbDetach, In::DeCommand, In::HrpwCommand, In::HrprCommand, In::CvCommand,
    In::AdCommand, In::RcCommand, In::BsCommand, In::BvCommand, In::MzCommand, In::QtCommand,
    In::CtCommand, In::QdCommand, In::CdCommand, In::SkCommand, In::DiCommand, In::RkCommand,
    In::WkCommand, In::WsCommand, In::KpCommand, In::HpCommand, In::SdCommand, In::ReCommand,
    In::HwCommand, In::CsCommand, In::ZqCommand, In::ZsCommand, In::ZaCommand, In::ZeCommand,
    In::FbCommand, In::FeCommand, In::FpCommand, In::FsCommand, In::BqCommand, In::MmCommand,
    In::GeCommand, In::AeCommand, In::KfCommand, In::AzCommand, In::IiCommand, In::VbCommand,
    In::VfCommand, In::VeCommand, In::UnknownCommand>;

using OutgoingSlots = std::tuple<
    Out::CsModeChanged, Out::ReconnectUSB, Out::DeResponse, Out::HrpwResponse,
    Out::HrprResponse, Out::CvResponse, Out::AdResponse, Out::RcResponse, Out::BsResponse,
    Out::BvResponse, Out::MzResponse, Out::QtResponse, Out::CtResponse, Out::QdResponse,
    Out::CdResponse, Out::DiResponse, Out::RkResponse, Out::WkResponse, Out::WsResponse,
    Out::KpResponse, Out::HpResponse, Out::SdResponse, Out::ReResponse, Out::HwResponse,
    Out::CsResponse, Out::ZeResponse, Out::GeResponse, Out::AeResponse, Out::KfResponse,
    Out::AzResponse, Out::IiResponse, Out::VbResponse, Out::VfResponse, Out::VeResponse,
    Out::SetBaudRate, Out::Stream, Out::Response>;

// Makes a change to either list deliberate, since adding or dropping a class stops the build until
// the number follows. The order is not covered here; the tests below check it.
static_assert(std::tuple_size_v<IncomingSlots> == 45);
static_assert(std::tuple_size_v<OutgoingSlots> == 37);

// Makes one default-constructed object of each class in the tuple. The fold over the comma
// operator runs left to right, so messages[i] has the class at position i, on which the slot
// comparison relies. The common base is taken from the first class in the list.
template <class Slots, std::size_t... I>
std::vector<std::unique_ptr<typename std::tuple_element_t<0, Slots>::Message>> oneOfEach(
    std::index_sequence<I...>) {
    std::vector<std::unique_ptr<typename std::tuple_element_t<0, Slots>::Message>> messages;
    (messages.push_back(std::make_unique<std::tuple_element_t<I, Slots>>()), ...);
    return messages;
}

// Runs one recorder over a whole family. All messages are stamped and dispatched first and checked
// only afterwards, so a dispatch that disturbed the stamp of its own or an earlier message would
// show.
template <class Handler, class Slots, class Stamp, class Check>
void expectEveryClassReachesItsSlot(Stamp stamp, Check check) {
    auto messages = oneOfEach<Slots>(std::make_index_sequence<std::tuple_size_v<Slots>>());
    slots::Recorder<Handler, Slots> recorder;
    for (std::size_t slot = 0; slot < messages.size(); ++slot) {
        stamp(*messages[slot], static_cast<std::uint32_t>(slot));
        messages[slot]->accept(recorder);
    }
    // Guards the indexing below: a message that reached no slot, or two, changes the number of
    // visits.
    ASSERT_EQ(recorder.visits.size(), messages.size());
    for (std::size_t slot = 0; slot < messages.size(); ++slot) {
        SCOPED_TRACE(typeid(*messages[slot]).name());
        // Messages are sent in slot order, so visit n must have gone to slot n. Two classes
        // swapped between their slots fail at both positions.
        EXPECT_EQ(recorder.visits[slot].slot, slot);
        // Compares addresses, so the handler must have been given this very object and not a copy.
        EXPECT_EQ(recorder.visits[slot].message, messages[slot].get());
        check(*messages[slot], static_cast<std::uint32_t>(slot));
    }
}

TEST(PcMessagesTest, everyIncomingClassReachesItsOwnSlotWithSessionAndSource) {
    // The id differs for every message, and the port cycles through 0, 1 and 2: slot 5 gets
    // session 1005 and source 2.
    expectEveryClassReachesItsSlot<In::Message::Handler, IncomingSlots>(
        [](In::Message& message, std::uint32_t slot) {
            message.sessionId = 1000 + slot;
            message.source = slot % 3;
        },
        [](const In::Message& message, std::uint32_t slot) {
            EXPECT_EQ(message.sessionId, 1000 + slot);
            EXPECT_EQ(message.source, slot % 3);
        });
}

TEST(PcMessagesTest, everyOutgoingClassReachesItsOwnSlotWithSessionAndDestination) {
    // Another base and another cycle than for the incoming family: slot 7 gets session 2007 and
    // destination 3.
    expectEveryClassReachesItsSlot<Out::Message::Handler, OutgoingSlots>(
        [](Out::Message& message, std::uint32_t slot) {
            message.sessionId = 2000 + slot;
            message.destination = slot % 4;
        },
        [](const Out::Message& message, std::uint32_t slot) {
            EXPECT_EQ(message.sessionId, 2000 + slot);
            EXPECT_EQ(message.destination, slot % 4);
        });
}

// Both classes have two text fields of one type, so exchanging them would still compile. The
// differing values are what reveals it.
TEST(PcMessagesTest, fieldsAreFilledInDeclarationOrder) {
    const In::UnknownCommand unknown("XY", " 12");
    EXPECT_EQ(unknown.name, "XY");
    EXPECT_EQ(unknown.arguments, " 12");
    const Out::IiResponse identity(L"Veltrix", 1234u, L"SN");
    EXPECT_EQ(identity.text1, L"Veltrix");
    EXPECT_EQ(identity.number, 1234u);
    EXPECT_EQ(identity.text2, L"SN");
}

}  // namespace
