#pragma once
// The states of an update-transport transaction. Each state (but the done state) owns the message
// it sends: the start state the Exec with the command text, the busy state a Poll, the data states
// a Get or a Put of one block. The transaction replaces its state after each reply.

#include <cstdint>
#include <memory>
#include <string>

#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/api/ScsiUtpMsg.h"

class UpdateTransportProtocol::State {
public:
    State(Transaction& transaction, int id, std::unique_ptr<api::ScsiUtpMsg> message);
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    virtual std::wstring ToString() const = 0;

    int GetId() const { return m_id; }
    // Null for the done state.
    api::ScsiUtpMsg* GetMessage() const { return m_message.get(); }

protected:
    // "<message> // <reply>" for the states that send.
    std::wstring MessageAndReply() const;

    Transaction& m_transaction;

private:
    int m_id;
    std::unique_ptr<api::ScsiUtpMsg> m_message;
};

class UpdateTransportProtocol::StartState final : public State {
public:
    explicit StartState(Transaction& transaction);
    std::wstring ToString() const override;
};

class UpdateTransportProtocol::DoneState final : public State {
public:
    DoneState(Transaction& transaction, std::int32_t result, std::wstring text);
    std::wstring ToString() const override;

    std::int32_t GetResult() const { return m_result; }
    const std::wstring& GetText() const { return m_text; }

private:
    DWORD m_tag;
    std::int32_t m_result;
    std::wstring m_text;
};

class UpdateTransportProtocol::BusyState final : public State {
public:
    BusyState(Transaction& transaction, DWORD ticksRemaining);
    std::wstring ToString() const override;

    DWORD GetTicksRemaining() const { return m_ticks; }

private:
    DWORD m_ticks;
};

class UpdateTransportProtocol::GetDataState final : public State {
public:
    explicit GetDataState(Transaction& transaction);
    std::wstring ToString() const override;
};

class UpdateTransportProtocol::PutDataState final : public State {
public:
    // Reads the block from the transaction's file and advances its position at once.
    explicit PutDataState(WriteTransaction& transaction);
    std::wstring ToString() const override;
};
