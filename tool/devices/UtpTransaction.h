#pragma once
// One run of an update-transport command: the Exec, then polls or data blocks until the device
// answers PASS at the end, EXIT, an illegal code, or stays BUSY with the same ticks too long.
// `Next` turns the reply to the current state's message into the next state.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/UniqueHandle.h"
#include "tool/devices/UpdateTransportProtocol.h"
#include "tool/devices/UtpState.h"

class UpdateTransportProtocol::Transaction {
public:
    virtual ~Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    virtual void Next() = 0;

    State* GetState() const { return m_state.get(); }
    bool IsDone() const { return m_state && m_state->GetId() == doneState; }
    // The done state's result and text (valid once done).
    const DoneState& GetDone() const { return static_cast<const DoneState&>(*m_state); }
    // The result is the device's own: the information of its EXIT reply.
    bool EndedByDevice() const { return m_endedByDevice; }

    DWORD GetTag() const { return m_tag; }
    const std::wstring& GetCommand() const { return m_command; }
    std::int64_t GetTotal() const { return m_total; }
    std::int64_t GetPosition() const { return m_position; }
    ULONGLONG GetExecParameter() const { return m_execParameter; }
    DWORD GetBusyCount() const { return m_busyCount; }
    UpdateTransportProtocol& GetProtocol() const { return m_protocol; }

    // Data states: the block's length and packet number at the current position.
    UINT BlockLength() const;
    DWORD PacketNumber() const;

protected:
    Transaction(UpdateTransportProtocol& protocol, std::wstring command, DWORD pollInterval);

    // Begins in the start state.
    void Start() { m_state = std::make_unique<StartState>(*this); }
    void SetState(std::unique_ptr<State> state) { m_state = std::move(state); }
    void Done(std::int32_t result, std::wstring text);
    // Done with the reply text of the current message.
    void DoneWithReply(std::int32_t result);
    // Done with the device's own result, from its EXIT reply.
    void DoneWithExit();
    void DoneIllegal();
    // A BUSY reply with `ticks`: a new busy state, after a sleep of the poll interval; the fourth
    // reply in a row with the same ticks (with `stallTest`) ends the transaction as stalled.
    void Busy(DWORD ticks, bool stallTest);
    api::ScsiUtpMsg& Message() const { return *m_state->GetMessage(); }
    DWORD ReplyCode() const { return Message().GetResponseCode(); }

    UpdateTransportProtocol& m_protocol;
    std::unique_ptr<State> m_state;
    DWORD m_busyCount = 0;
    DWORD m_tag;
    std::wstring m_command;
    std::int64_t m_total = 0;
    std::int64_t m_position = 0;
    ULONGLONG m_execParameter = 0;
    DWORD m_pollInterval;
    bool m_endedByDevice = false;
};

class UpdateTransportProtocol::CommandTransaction final : public Transaction {
public:
    static constexpr DWORD pollInterval = 250;

    CommandTransaction(UpdateTransportProtocol& protocol, std::wstring command);
    void Next() override;
};

class UpdateTransportProtocol::ReadTransaction final : public Transaction {
public:
    static constexpr DWORD pollInterval = 2;

    ReadTransaction(UpdateTransportProtocol& protocol, std::wstring command);
    void Next() override;

    // The bytes of a received block that belong to the read (up to its total), in the order they
    // arrive; the position moves past them. Nothing is kept here: the caller writes them out.
    std::span<const BYTE> TakeBlock(const std::vector<BYTE>& block);
};

class UpdateTransportProtocol::WriteTransaction final : public Transaction {
public:
    static constexpr DWORD pollInterval = 2;

    // Opens the file; without it (or without its size) the transaction has no state and a total
    // of 0.
    WriteTransaction(UpdateTransportProtocol& protocol, std::wstring command,
                     const std::wstring& fileName);
    void Next() override;

    // The file's next block (of BlockLength() bytes), read into the block buffer; the position
    // moves past it.
    const std::vector<BYTE>& ReadBlock();

private:
    void PutOrDone();

    platform::UniqueHandle<> m_file;
    std::vector<BYTE> m_block;
};
