#pragma once
// Commands to the head module's thread. The measurement manager creates them on the heap, stamps
// their session id and hands them to the module's command queue; the module owns each one from
// reading it until its handler has run. A command with a `value` asks for the head's current
// setting when the value is 0 and sets it otherwise.

#include <cstdint>
#include <string>

#include "meter/core/DispatchedMessage.h"
#include "meter/core/MessageFields.h"

namespace ToAmModule {

class Message {
public:
    class Handler;

    virtual ~Message() = default;
    virtual void accept(Handler& handler) = 0;

    // The session the command belongs to; the module copies it into the response or failure.
    std::int32_t sessionId = 0;
    // The host port of a pass-through (1 USB, 2 RS232, 0 for the firmware upgrade); 0 otherwise.
    std::int32_t port = 0;
};

// The fields of the command kinds: those shared with other message families, then its own.
using MessageFields::Flag;
using MessageFields::NoFields;
using MessageFields::Text;
using Value = MessageFields::SignedValue;

struct Pair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};
struct Letter {
    char letter = 'S';
};
struct Offset {
    double offset = 0.0;
};
struct Argument {
    std::string argument;
};
struct StreamSession {
    std::int32_t streamSessionId = 0;
};
template <std::int32_t Fixed>
struct Selector {
    std::int32_t selector = Fixed;
};

template <class Tag, class Fields = NoFields>
using Command = DispatchedMessage<Message, Tag, Fields>;

using DnCommand = Command<struct DnTag>;
using RqCommand = Command<struct RqTag, Value>;
// first 0 is the query, whatever second holds.
using CqCommand = Command<struct CqTag, Pair>;
using DsCommand = Command<struct DsTag, Value>;
using XpCommand = Command<struct XpTag, Argument>;
using SetAMPower = Command<struct SetAMPowerTag, Flag>;
using PowerOffAndOn = Command<struct PowerOffAndOnTag>;
using HcCommand = Command<struct HcTag, Letter>;
using StartStreamData = Command<struct StartStreamDataTag, StreamSession>;
using StopStreamData = Command<struct StopStreamDataTag>;
using SoCommand = Command<struct SoTag, Offset>;
using PcControlMode = Command<struct PcControlModeTag, Flag>;
using PcContinuousSendMode = Command<struct PcContinuousSendModeTag, Flag>;
using DefaultStreamMode = Command<struct DefaultStreamModeTag, Flag>;
using Dc1Command = Command<struct Dc1Tag, Selector<1>>;
using Dc0Command = Command<struct Dc0Tag, Selector<0>>;
using HrrlCommand = Command<struct HrrlTag>;
using AdCommand = Command<struct AdTag, Value>;
using SrCommand = Command<struct SrTag>;
using SaCommand = Command<struct SaTag>;
using RrCommand = Command<struct RrTag>;
using WrCommand = Command<struct WrTag, Value>;
// Never queued: the module builds it when the head signals events.
using GeCommand = Command<struct GeTag>;
using ZsCommand = Command<struct ZsTag>;
using ZqCommand = Command<struct ZqTag>;
using ZeCommand = Command<struct ZeTag>;
using ZaCommand = Command<struct ZaTag>;
using BqCommand = Command<struct BqTag, Value>;
using Bi5Command = Command<struct Bi5Tag>;
using Bi2Command = Command<struct Bi2Tag>;
using SiCommand = Command<struct SiTag>;
using AqCommand = Command<struct AqTag, Value>;
using AAPcCommand = Command<struct AAPcTag, Value>;
using GuCommand = Command<struct GuTag>;
using MaCommand = Command<struct MaTag, Value>;
using WdCommand = Command<struct WdTag, Pair>;
using WeCommand = Command<struct WeTag, Value>;
using EpCommand = Command<struct EpTag, Value>;
using WlCommand = Command<struct WlTag, Value>;
using WiCommand = Command<struct WiTag, Value>;
using WnCommand = Command<struct WnTag, Value>;
using AwCommand = Command<struct AwTag>;
using UtCommand = Command<struct UtTag, Value>;
using PlCommand = Command<struct PlTag, Value>;
using DqCommand = Command<struct DqTag, Value>;
using EtCommand = Command<struct EtTag, Value>;
using FqCommand = Command<struct FqTag, Value>;
using ArCommand = Command<struct ArTag>;
using TsCommand = Command<struct TsTag, Value>;
using EvCommand = Command<struct EvTag, Value>;
// value is the measuring-mode number.
using MmCommand = Command<struct MmTag, Value>;
using VhCommand = Command<struct VhTag>;
using HtCommand = Command<struct HtTag>;
using HiCommand = Command<struct HiTag>;
using IiCommand = Command<struct IiTag>;
using VeCommand = Command<struct VeTag>;
// Raw text for the head, sent as it is; `port` names the requester.
using PassThroughCommand = Command<struct PassThroughTag, Text>;

// One operation per command class, in the order of the head module's command table.
class Message::Handler {
public:
    virtual void handle(const DnCommand& command) = 0;
    virtual void handle(const RqCommand& command) = 0;
    virtual void handle(const CqCommand& command) = 0;
    virtual void handle(const DsCommand& command) = 0;
    virtual void handle(const XpCommand& command) = 0;
    virtual void handle(const SetAMPower& command) = 0;
    virtual void handle(const PowerOffAndOn& command) = 0;
    virtual void handle(const HcCommand& command) = 0;
    virtual void handle(const StartStreamData& command) = 0;
    virtual void handle(const StopStreamData& command) = 0;
    virtual void handle(const SoCommand& command) = 0;
    virtual void handle(const PcControlMode& command) = 0;
    virtual void handle(const PcContinuousSendMode& command) = 0;
    virtual void handle(const DefaultStreamMode& command) = 0;
    virtual void handle(const Dc1Command& command) = 0;
    virtual void handle(const Dc0Command& command) = 0;
    virtual void handle(const HrrlCommand& command) = 0;
    virtual void handle(const AdCommand& command) = 0;
    virtual void handle(const SrCommand& command) = 0;
    virtual void handle(const SaCommand& command) = 0;
    virtual void handle(const RrCommand& command) = 0;
    virtual void handle(const WrCommand& command) = 0;
    virtual void handle(const GeCommand& command) = 0;
    virtual void handle(const ZsCommand& command) = 0;
    virtual void handle(const ZqCommand& command) = 0;
    virtual void handle(const ZeCommand& command) = 0;
    virtual void handle(const ZaCommand& command) = 0;
    virtual void handle(const BqCommand& command) = 0;
    virtual void handle(const Bi5Command& command) = 0;
    virtual void handle(const Bi2Command& command) = 0;
    virtual void handle(const SiCommand& command) = 0;
    virtual void handle(const AqCommand& command) = 0;
    virtual void handle(const AAPcCommand& command) = 0;
    virtual void handle(const GuCommand& command) = 0;
    virtual void handle(const MaCommand& command) = 0;
    virtual void handle(const WdCommand& command) = 0;
    virtual void handle(const WeCommand& command) = 0;
    virtual void handle(const EpCommand& command) = 0;
    virtual void handle(const WlCommand& command) = 0;
    virtual void handle(const WiCommand& command) = 0;
    virtual void handle(const WnCommand& command) = 0;
    virtual void handle(const AwCommand& command) = 0;
    virtual void handle(const UtCommand& command) = 0;
    virtual void handle(const PlCommand& command) = 0;
    virtual void handle(const DqCommand& command) = 0;
    virtual void handle(const EtCommand& command) = 0;
    virtual void handle(const FqCommand& command) = 0;
    virtual void handle(const ArCommand& command) = 0;
    virtual void handle(const TsCommand& command) = 0;
    virtual void handle(const EvCommand& command) = 0;
    virtual void handle(const MmCommand& command) = 0;
    virtual void handle(const VhCommand& command) = 0;
    virtual void handle(const HtCommand& command) = 0;
    virtual void handle(const HiCommand& command) = 0;
    virtual void handle(const IiCommand& command) = 0;
    virtual void handle(const VeCommand& command) = 0;
    virtual void handle(const PassThroughCommand& command) = 0;

protected:
    // Handlers are never deleted through this interface.
    ~Handler() = default;
};

}  // namespace ToAmModule
