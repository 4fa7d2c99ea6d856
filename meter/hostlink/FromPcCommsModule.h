#pragma once
// Host commands (and the USB attach and detach events) from the host-link thread "PC" to the
// command manager on the main thread. The frame parser creates a command on the heap and fills its
// fields from the argument text; the module stamps source port and session id when it posts it;
// the manager owns it from taking it off the queue and destroys it after its handler has run.

#include <cstdint>
#include <string>
#include <vector>

#include "meter/core/Date.h"
#include "meter/core/DispatchedMessage.h"
#include "meter/core/MessageFields.h"
#include "meter/core/Time.h"
#include "meter/hostlink/PcPort.h"

namespace FromPcCommsModule {

// What a message may do on a board the program does not serve, where the wrong-hardware screen is
// final: the host may identify and read the instrument and service its board, nothing more.
enum class OnUnservedBoard : std::uint8_t {
    refused,               // "?USB IS NOT SUPPORTED", the host's permission refusal
    refusedNotInHostMode,  // the stream's own refusal, "?NOT IN HOST MODE"
    runs,
};

class Message {
public:
    class Handler;

    virtual ~Message() = default;
    virtual void accept(Handler& handler) = 0;

    // The session of the last message the module handled; the manager drops commands of another.
    std::uint32_t sessionId = 0;
    // 1 USB, 2 RS232; 0 for the attach and detach events, which come from no port.
    std::uint32_t source = 0;
    // Stamped by whoever makes the message from the row of the host command table that names it
    // (or by the module for its own events); a message nobody vouched for runs on served boards
    // only.
    OnUnservedBoard onUnservedBoard = OnUnservedBoard::refused;
};

// Field sets shared with other message families, then this family's own.
using MessageFields::DateField;
using MessageFields::NoFields;
using MessageFields::SignedValue;
using MessageFields::Text;
using MessageFields::TimeField;
using MessageFields::UnsignedValue;
using MessageFields::Words;

struct Action {
    // Which of the three fixed codes was given: 0, 1 or 2.
    std::int32_t action = 0;
};
struct WordRange {
    std::uint32_t address = 0;
    std::uint32_t count = 0;
};
struct PinRead {
    std::int32_t first = 0;
    std::int32_t second = 0;
};
struct PinWrite {
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int32_t flag = 0;
};
struct NameAndArguments {
    // The letters as received (not upper-cased) and the rest of the frame without its line end.
    std::string name;
    std::string arguments;
};

template <class Tag, class Fields = NoFields>
using Command = DispatchedMessage<Message, Tag, Fields>;

using UsbAttach = Command<struct UsbAttachTag>;
using UsbDetach = Command<struct UsbDetachTag>;
using VeCommand = Command<struct VeTag>;
using VfCommand = Command<struct VfTag>;
using VbCommand = Command<struct VbTag>;
using IiCommand = Command<struct IiTag>;
using AzCommand = Command<struct AzTag, Text>;  // the arguments and the line end as received
using KfCommand = Command<struct KfTag, UnsignedValue>;
using AeCommand = Command<struct AeTag>;
using GeCommand = Command<struct GeTag>;
using MmCommand = Command<struct MmTag, UnsignedValue>;
using BqCommand = Command<struct BqTag, UnsignedValue>;
using FsCommand = Command<struct FsTag, UnsignedValue>;
using FpCommand = Command<struct FpTag, Text>;  // "f", "F", "l", "L" or empty
using FeCommand = Command<struct FeTag>;
using FbCommand = Command<struct FbTag>;
using ZeCommand = Command<struct ZeTag>;
using ZaCommand = Command<struct ZaTag>;
using ZsCommand = Command<struct ZsTag>;
using ZqCommand = Command<struct ZqTag>;
using CsCommand = Command<struct CsTag, UnsignedValue>;  // 2 start, 1 stop, 0 neither
using HwCommand = Command<struct HwTag, UnsignedValue>;
using ReCommand = Command<struct ReTag, UnsignedValue>;
using SdCommand = Command<struct SdTag, UnsignedValue>;
using HpCommand = Command<struct HpTag>;
using KpCommand = Command<struct KpTag>;
using WsCommand = Command<struct WsTag, UnsignedValue>;
using WkCommand = Command<struct WkTag, Words>;
using RkCommand = Command<struct RkTag, WordRange>;
using DiCommand = Command<struct DiTag, SignedValue>;
using SkCommand = Command<struct SkTag, SignedValue>;
using CdCommand = Command<struct CdTag, DateField>;
using QdCommand = Command<struct QdTag>;
using CtCommand = Command<struct CtTag, TimeField>;
using QtCommand = Command<struct QtTag>;
using MzCommand = Command<struct MzTag, Action>;
using BvCommand = Command<struct BvTag>;
using BsCommand = Command<struct BsTag>;
using RcCommand = Command<struct RcTag, SignedValue>;  // 0, 1, or -1 without argument
using AdCommand = Command<struct AdTag, SignedValue>;
using CvCommand = Command<struct CvTag, SignedValue>;
using HrprCommand = Command<struct HrprTag, PinRead>;
using HrpwCommand = Command<struct HrpwTag, PinWrite>;
using DeCommand = Command<struct DeTag>;
using UnknownCommand = Command<struct UnknownTag, NameAndArguments>;

// One operation per message class, in the manager's slot order.
class Message::Handler {
public:
    virtual void handle(const UsbAttach& message) = 0;
    virtual void handle(const UsbDetach& message) = 0;
    virtual void handle(const DeCommand& command) = 0;
    virtual void handle(const HrpwCommand& command) = 0;
    virtual void handle(const HrprCommand& command) = 0;
    virtual void handle(const CvCommand& command) = 0;
    virtual void handle(const AdCommand& command) = 0;
    virtual void handle(const RcCommand& command) = 0;
    virtual void handle(const BsCommand& command) = 0;
    virtual void handle(const BvCommand& command) = 0;
    virtual void handle(const MzCommand& command) = 0;
    virtual void handle(const QtCommand& command) = 0;
    virtual void handle(const CtCommand& command) = 0;
    virtual void handle(const QdCommand& command) = 0;
    virtual void handle(const CdCommand& command) = 0;
    virtual void handle(const SkCommand& command) = 0;
    virtual void handle(const DiCommand& command) = 0;
    virtual void handle(const RkCommand& command) = 0;
    virtual void handle(const WkCommand& command) = 0;
    virtual void handle(const WsCommand& command) = 0;
    virtual void handle(const KpCommand& command) = 0;
    virtual void handle(const HpCommand& command) = 0;
    virtual void handle(const SdCommand& command) = 0;
    virtual void handle(const ReCommand& command) = 0;
    virtual void handle(const HwCommand& command) = 0;
    virtual void handle(const CsCommand& command) = 0;
    virtual void handle(const ZqCommand& command) = 0;
    virtual void handle(const ZsCommand& command) = 0;
    virtual void handle(const ZaCommand& command) = 0;
    virtual void handle(const ZeCommand& command) = 0;
    virtual void handle(const FbCommand& command) = 0;
    virtual void handle(const FeCommand& command) = 0;
    virtual void handle(const FpCommand& command) = 0;
    virtual void handle(const FsCommand& command) = 0;
    virtual void handle(const BqCommand& command) = 0;
    virtual void handle(const MmCommand& command) = 0;
    virtual void handle(const GeCommand& command) = 0;
    virtual void handle(const AeCommand& command) = 0;
    virtual void handle(const KfCommand& command) = 0;
    virtual void handle(const AzCommand& command) = 0;
    virtual void handle(const IiCommand& command) = 0;
    virtual void handle(const VbCommand& command) = 0;
    virtual void handle(const VfCommand& command) = 0;
    virtual void handle(const VeCommand& command) = 0;
    virtual void handle(const UnknownCommand& command) = 0;

protected:
    // Handlers are never deleted through this interface.
    ~Handler() = default;
};

}  // namespace FromPcCommsModule
