#pragma once
// Turns one host frame (one USB transfer, or one RS232 line from "$" to CR) into one typed command
// for the main thread or one immediate error reply to its port. Runs on the "PC" thread; the
// command table and the compiled frame pattern are read-only after start-up.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "meter/hostlink/FromPcCommsModule.h"

// Where a frame's outcome goes: the host-link module.
class PcFrameSink {
public:
    // Stamps the session id and `source` on the command and queues it for the main thread.
    virtual void post(std::unique_ptr<FromPcCommsModule::Message> message, std::uint32_t source) = 0;
    // Writes `text` and a line end to the port.
    virtual void sendReply(std::uint32_t destination, const std::string& text) = 0;

protected:
    ~PcFrameSink() = default;
};

// Builds a command from the name as received, the argument text, the line end; an empty result
// means the arguments were rejected, with the reply in `error`.
using CommandFactory = std::unique_ptr<FromPcCommsModule::Message> (*)(
    const std::string& name, const std::string& arguments, const std::string& terminator,
    std::string& error);

// What a command, as parsed, may do on a board the program does not serve: a rule per row of the
// table, so that an argument can matter ("RE" 2 resets the board, which starts nothing).
using UnservedBoardRule =
    FromPcCommsModule::OnUnservedBoard (*)(const FromPcCommsModule::Message& command);

namespace UnservedBoard {
FromPcCommsModule::OnUnservedBoard refused(const FromPcCommsModule::Message& command);
FromPcCommsModule::OnUnservedBoard refusedNotInHostMode(const FromPcCommsModule::Message& command);
FromPcCommsModule::OnUnservedBoard runs(const FromPcCommsModule::Message& command);
}  // namespace UnservedBoard

struct CommandTableEntry {
    const char* keyword;  // upper case
    CommandFactory factory;
    // Refused unless the row says otherwise, so that a command added later cannot run on a board
    // the program does not serve by being forgotten here.
    UnservedBoardRule unservedBoard = &UnservedBoard::refused;
};

inline constexpr std::size_t commandCount = 42;
extern const std::array<CommandTableEntry, commandCount> commandTable;

// Exactly one sink call per frame, plus debug output. `size` is never 0 (fatal check).
void processFrame(PcFrameSink& sink, std::uint32_t source, const char* frame, std::size_t size);
