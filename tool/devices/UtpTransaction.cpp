/*
 * Drives one device command as a state machine: the current state holds the message sent, and Next
 * reads the reply code and replaces that state. A final reply, an unexpected code or stalled
 * polling leads to a done state with a result and text. Total and position are shared by the
 * helpers here; they count bytes for reads and writes, but the device's ticks for plain commands.
 * A subclass sets up what its first message needs before it calls Start.
 */
#include "tool/devices/UtpTransaction.h"

#include <algorithm>

#include "platform/files/FileApi.h"
#include "platform/files/FileSystem.h"
#include "platform/kernel/Format.h"
#include "platform/kernel/Threads.h"
#include "tool/devices/FailureCause.h"

using platform::kernel::formatW;
using Msg = api::ScsiUtpMsg;

UpdateTransportProtocol::Transaction::Transaction(UpdateTransportProtocol& protocol,
                                                  std::wstring command, DWORD pollInterval)
    : m_protocol(protocol),
      m_tag(NextTag()),
      m_command(std::move(command)),
      m_pollInterval(pollInterval) {}

// With a total of blockSize + 10, this gives blockSize at position 0, then 10, then 0 at the end.
// The lower bound keeps a position beyond the total from turning into a huge unsigned length.
UINT UpdateTransportProtocol::Transaction::BlockLength() const {
    std::int64_t left = std::max<std::int64_t>(m_total - m_position, 0);
    return static_cast<UINT>(std::min<std::int64_t>(blockSize, left));
}

// Zero-based: positions 0, blockSize and 2 * blockSize give packets 0, 1 and 2. This holds as long
// as every block before the last is full.
DWORD UpdateTransportProtocol::Transaction::PacketNumber() const {
    return static_cast<DWORD>(m_position / static_cast<std::int64_t>(blockSize));
}

// Replacing the state destroys the old one and its message, so callers must take what they need
// from the reply first.
void UpdateTransportProtocol::Transaction::Done(std::int32_t result, std::wstring text) {
    m_state = std::make_unique<DoneState>(*this, result, std::move(text));
}

void UpdateTransportProtocol::Transaction::DoneWithReply(std::int32_t result) {
    Done(result, Message().GetResponseText());
}

// The flag records that the device itself ended the transaction, which the result number alone
// does not tell. The reply's unsigned value is reinterpreted as signed, so 0xFFFFFFFF becomes -1.
void UpdateTransportProtocol::Transaction::DoneWithExit() {
    m_endedByDevice = true;
    DoneWithReply(static_cast<std::int32_t>(Message().GetResponseInfo()));
}

void UpdateTransportProtocol::Transaction::DoneIllegal() {
    // Composed while the offending state is still current, since Done discards the message quoted
    // here.
    std::wstring text = formatW(L"Illegal ResponseCode(%s) for %s->%s message.",
                                Msg::ResponseCodeName(ReplyCode()).c_str(),
                                StateName(m_state->GetId()).c_str(), Message().ToString().c_str());
    FailureCause::Note(ERROR_INVALID_DATA);
    Done(resultIllegalResponse, text + formatW(L" (%d)", resultIllegalResponse));
}

void UpdateTransportProtocol::Transaction::Busy(DWORD ticks, bool stallTest) {
    auto* current = dynamic_cast<BusyState*>(m_state.get());
    // Counts repeats, not polls: replies of 5, 5, 5 and 4 ticks give counts 0, 1, 2 and 0. The
    // previous tick count lives in the state about to be replaced, so the comparison must come
    // first.
    m_busyCount = current && current->GetTicksRemaining() == ticks ? m_busyCount + 1 : 0;
    if (stallTest && m_busyCount >= maxStalledPolls) {
        // A device that keeps asking for the same time never ends its work: a time-out.
        FailureCause::Note(ERROR_SEM_TIMEOUT);
        Done(resultStalled, formatW(L"ERROR: Polling stalled. (%d)", resultStalled));
        return;
    }
    // The device asked for time: give it the poll interval before asking again.
    Sleep(m_pollInterval);
    m_state = std::make_unique<BusyState>(*this, ticks);
}

UpdateTransportProtocol::CommandTransaction::CommandTransaction(UpdateTransportProtocol& protocol,
                                                                std::wstring command)
    : Transaction(protocol, std::move(command), pollInterval) {
    Start();
}

void UpdateTransportProtocol::CommandTransaction::Next() {
    switch (ReplyCode()) {
        case Msg::PASS: DoneWithReply(0); return;
        case Msg::EXIT: DoneWithExit(); return;
        case Msg::BUSY: {
            DWORD ticks = Message().GetResponseInfo();
            if (m_state->GetId() == startState) {
                // The first BUSY sets the scale for progress: its ticks become the total.
                m_total = static_cast<std::int32_t>(ticks);
                m_position = 0;
            } else {
                // After a first reply of 10 ticks, one with 7 remaining gives position 3 of 10.
                m_position = std::min<std::int64_t>(m_total - ticks, m_total);
            }
            Busy(ticks, true);
            return;
        }
        default: DoneIllegal(); return;
    }
}

UpdateTransportProtocol::ReadTransaction::ReadTransaction(UpdateTransportProtocol& protocol,
                                                          std::wstring command)
    : Transaction(protocol, std::move(command), pollInterval) {
    Start();
}

// Cuts the block to what is still due: with 10 bytes left, a 16-byte block yields 10. The position
// therefore never passes the total, which the unsigned cast relies on. The span points into the
// caller's block and is valid only as long as that is.
std::span<const BYTE> UpdateTransportProtocol::ReadTransaction::TakeBlock(
    const std::vector<BYTE>& block) {
    const auto length =
        std::min<std::size_t>(block.size(), static_cast<std::size_t>(m_total - m_position));
    m_position += static_cast<std::int64_t>(length);
    return {block.data(), length};
}

void UpdateTransportProtocol::ReadTransaction::Next() {
    const DWORD code = ReplyCode();
    // The first reply must announce the size or end the command; even PASS and BUSY are illegal
    // here.
    if (m_state->GetId() == startState) {
        if (code == Msg::EXIT) {
            DoneWithExit();
        } else if (code != Msg::SIZE) {
            DoneIllegal();
        } else if (Message().GetResponseSize() > maxReadSize) {
            // A size no updater sends: refused before a byte is read.
            DoneWithReply(ERROR_NOT_ENOUGH_MEMORY);
        } else {
            m_total = static_cast<std::int64_t>(Message().GetResponseSize());
            m_position = 0;
            // A size of 0 still sends one Get, of length 0; the PASS that follows finds the
            // position at the total and finishes.
            SetState(std::make_unique<GetDataState>(*this));
        }
        return;
    }
    switch (code) {
        case Msg::PASS:
            // TakeBlock must have counted the received data before this check, or the same packet
            // is requested again.
            if (m_position >= m_total) {
                DoneWithReply(0);
            } else {
                SetState(std::make_unique<GetDataState>(*this));
            }
            return;
        case Msg::EXIT: DoneWithExit(); return;
        case Msg::BUSY: Busy(Message().GetResponseInfo(), true); return;
        default: DoneIllegal(); return;
    }
}

// When the file cannot be opened or measured, the constructor returns normally with m_file empty
// and without calling Start.
UpdateTransportProtocol::WriteTransaction::WriteTransaction(UpdateTransportProtocol& protocol,
                                                            std::wstring command,
                                                            const std::wstring& fileName)
    : Transaction(protocol, std::move(command), pollInterval) {
    platform::files::installFileLayer();
    m_file.reset(CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (m_file.get() == INVALID_HANDLE_VALUE) {
        // INVALID_HANDLE_VALUE is not null, so it is dropped without a close, leaving m_file empty
        // as on the other failure path.
        m_file.release();
        return;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(m_file.get(), &high);
    // Files of 4 GiB and more are beyond the protocol's 32-bit sizes.
    if (low == INVALID_FILE_SIZE || high != 0) {
        m_file.reset();
        return;
    }
    m_total = low;
    m_execParameter = low;
    Start();
}

const std::vector<BYTE>& UpdateTransportProtocol::WriteTransaction::ReadBlock() {
    UINT length = BlockLength();
    // A file that shrank meanwhile sends zeros for what it no longer holds.
    m_block.assign(length, 0);
    DWORD read = 0;
    if (m_file && length != 0) {
        ReadFile(m_file.get(), m_block.data(), length, &read, nullptr);
    }
    // Moves by the planned length, not by the bytes read, so a short read cannot upset the packet
    // numbers or keep the position from reaching the total.
    m_position += length;
    return m_block;
}

void UpdateTransportProtocol::WriteTransaction::PutOrDone() {
    // The position already includes the block last put, so a PASS with the position at the total
    // means the final block was accepted.
    if (m_position >= m_total) {
        DoneWithReply(0);
    } else {
        SetState(std::make_unique<PutDataState>(*this));
    }
}

void UpdateTransportProtocol::WriteTransaction::Next() {
    const DWORD code = ReplyCode();
    const bool start = m_state->GetId() == startState;
    switch (code) {
        case Msg::PASS:
            if (start) {
                // An empty file sends one Put of 0 bytes here. If the device answers BUSY first,
                // the later PASS goes through PutOrDone instead and ends without a Put.
                SetState(std::make_unique<PutDataState>(*this));
            } else {
                PutOrDone();
            }
            break;
        case Msg::EXIT: DoneWithExit(); break;
        case Msg::BUSY:
            if (start) {
                m_position = 0;
            }
            // The device may take its time to prepare for the data: no stall test before it.
            Busy(Message().GetResponseInfo(), !start);
            break;
        default: DoneIllegal(); break;
    }
    // The cases above break instead of returning so that every ending reaches this point and
    // closes the file, even if the transaction object lives on.
    if (IsDone()) {
        m_file.reset();
    }
}
