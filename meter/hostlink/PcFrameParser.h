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

struct CommandTableEntry {
    const char* keyword;  // upper case
    CommandFactory factory;
};

inline constexpr std::size_t commandCount = 42;
extern const std::array<CommandTableEntry, commandCount> commandTable;

// Exactly one sink call per frame, plus debug output. `size` is never 0 (fatal check).
void processFrame(PcFrameSink& sink, std::uint32_t source, const char* frame, std::size_t size);
