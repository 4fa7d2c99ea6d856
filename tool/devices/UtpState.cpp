/*
 * Turns the point a transaction has reached into the next message to send. Each sending state
 * takes the tag and whatever else its message needs from the transaction while it is being built,
 * so it must be created only when its step is due. The text methods describe a state together with
 * the reply its message holds.
 */
#include "tool/devices/UtpState.h"

#include "platform/kernel/Format.h"
#include "tool/devices/UtpTransaction.h"

using platform::kernel::formatW;

UpdateTransportProtocol::State::State(Transaction& transaction, int id,
                                      std::unique_ptr<api::ScsiUtpMsg> message)
    : m_transaction(transaction), m_id(id), m_message(std::move(message)) {}

std::wstring UpdateTransportProtocol::State::MessageAndReply() const {
    return m_message->ToString() + L" // " + m_message->GetResponseText();
}

// The exec parameter is read here, once, so the transaction must have set it before this state is
// built.
UpdateTransportProtocol::StartState::StartState(Transaction& transaction)
    : State(transaction, startState,
            std::make_unique<api::Exec>(transaction.GetTag(), transaction.GetExecParameter(),
                                        transaction.GetCommand())) {}

std::wstring UpdateTransportProtocol::StartState::ToString() const {
    return L"   StartState - " + MessageAndReply();
}

// Passes no message to the base, so MessageAndReply, which dereferences it, must not be used here;
// the tag is copied for ToString instead.
UpdateTransportProtocol::DoneState::DoneState(Transaction& transaction, std::int32_t result,
                                              std::wstring text)
    : State(transaction, doneState, nullptr),
      m_tag(transaction.GetTag()),
      m_result(result),
      m_text(std::move(text)) {}

std::wstring UpdateTransportProtocol::DoneState::ToString() const {
    return formatW(L"   DoneState - tag:%d // %s", m_tag, m_text.c_str());
}

UpdateTransportProtocol::BusyState::BusyState(Transaction& transaction, DWORD ticksRemaining)
    : State(transaction, busyState, std::make_unique<api::Poll>(transaction.GetTag(), 0)),
      m_ticks(ticksRemaining) {}

std::wstring UpdateTransportProtocol::BusyState::ToString() const {
    return formatW(L"   BusyState - %s busyCount:%d // %s", GetMessage()->ToString().c_str(),
                   m_transaction.GetBusyCount(), GetMessage()->GetResponseText().c_str());
}

// Building a Get leaves the position alone; it moves when TakeBlock counts the received bytes.
UpdateTransportProtocol::GetDataState::GetDataState(Transaction& transaction)
    : State(transaction, getDataState,
            std::make_unique<api::Get>(transaction.GetTag(), transaction.PacketNumber(),
                                       transaction.BlockLength())) {}

std::wstring UpdateTransportProtocol::GetDataState::ToString() const {
    return L"   GetDataState - " + MessageAndReply();
}

namespace {

// The Put of the write's next block: the packet number is taken before the block moves the
// position on.
std::unique_ptr<api::ScsiUtpMsg> nextPut(UpdateTransportProtocol::WriteTransaction& write) {
    DWORD packet = write.PacketNumber();
    // Refers to the transaction's own buffer, which the next ReadBlock overwrites.
    const std::vector<BYTE>& block = write.ReadBlock();
    return std::make_unique<api::Put>(write.GetTag(), packet, block.data(),
                                      static_cast<UINT>(block.size()));
}

}  // namespace

// The base initializer already reads the file, so build this state exactly once per block: a
// discarded one would leave its block unsent.
UpdateTransportProtocol::PutDataState::PutDataState(WriteTransaction& transaction)
    : State(transaction, putDataState, nextPut(transaction)) {}

std::wstring UpdateTransportProtocol::PutDataState::ToString() const {
    return L"   PutDataState - " + MessageAndReply();
}
