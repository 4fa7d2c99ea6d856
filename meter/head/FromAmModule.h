#pragma once
// Responses, failures and stream data from the head module's thread to the measurement manager.
// The module creates them on the heap and puts them on its outgoing queue; the reader owns each one
// from reading it. A response carries the session id of its command and, as `payload`, what the
// reply parser of that command took out of the head's reply.

#include <cstdint>
#include <optional>
#include <string>

#include "meter/head/DeviceCommand.h"
#include "meter/core/DispatchedMessage.h"
#include "meter/core/MessageFields.h"

namespace FromAmModule {

class Message {
public:
    class Handler;

    virtual ~Message() = default;
    virtual void accept(Handler& handler) = 0;

    // 0 (no session) is always accepted by the reader.
    std::int32_t sessionId = 0;
    // The host port of a pass-through exchange; 0 otherwise.
    std::int32_t port = 0;
};

template <class T>
struct Payload {
    T payload{};
};
using MessageFields::NoFields;
using MessageFields::Text;
struct TimedText {
    std::string text;
    // Microseconds of the module's millisecond clock when the block was read.
    std::int64_t receiveTime = 0;
};
struct FailureCode {
    // 1 no reply, 2 bad reply, 3 stream read failure.
    std::int32_t code = 0;
};

template <class Tag, class Fields>
using Reply = DispatchedMessage<Message, Tag, Fields>;
template <class Tag, class T>
using Response = Reply<Tag, Payload<T>>;

using Ack = DeviceCommand::Acknowledgement;
using Setting = DeviceCommand::SettingDescription;

using DnResponse = Response<struct DnTag, Ack>;
using RqResponse = Response<struct RqTag, std::optional<double>>;
using CqResponse = Response<struct CqTag, DeviceCommand::Cq::Reply>;
using DsResponse = Response<struct DsTag, Setting>;
using XpResponse = Response<struct XpTag, Ack>;
using HcResponse = Response<struct HcTag, Ack>;
using SoResponse = Response<struct SoTag, Ack>;
// Calibration date and calibration-due date of the sensor (DC 1) and of the instrument (DC 0).
using Dc1Response = Response<struct Dc1Tag, DeviceCommand::Dc::Reply>;
using Dc0Response = Response<struct Dc0Tag, DeviceCommand::Dc::Reply>;
using HrrlResponse = Response<struct HrrlTag, std::string>;
using AdResponse = Response<struct AdTag, int>;
using SrResponse = Response<struct SrTag, int>;
using SaResponse = Response<struct SaTag, double>;
using RrResponse = Response<struct RrTag, int>;
using WrResponse = Response<struct WrTag, Ack>;
using GeResponse = Response<struct GeTag, DeviceCommand::Ge::Reply>;
using ZsResponse = Response<struct ZsTag, bool>;
using ZqResponse = Response<struct ZqTag, DeviceCommand::ZeroingStatus>;
using ZeResponse = Response<struct ZeTag, bool>;
using ZaResponse = Response<struct ZaTag, bool>;
using BqResponse = Response<struct BqTag, Setting>;
using Bi5Response = Response<struct Bi5Tag, DeviceCommand::Bi5::Reply>;
using Bi2Response = Response<struct Bi2Tag, DeviceCommand::Bi2::Reply>;
using SiResponse = Response<struct SiTag, std::string>;
using AqResponse = Response<struct AqTag, Setting>;
using AAPcResponse = Response<struct AAPcTag, int>;
using GuResponse = Response<struct GuTag, int>;
using MaResponse = Response<struct MaTag, Setting>;
using WdResponse = Response<struct WdTag, Ack>;
using WeResponse = Response<struct WeTag, Ack>;
using EpResponse = Response<struct EpTag, int>;
using WlResponse = Response<struct WlTag, Ack>;
using WiResponse = Response<struct WiTag, int>;
using WnResponse = Response<struct WnTag, Ack>;
using AwResponse = Response<struct AwTag, std::string>;
using UtResponse = Response<struct UtTag, Setting>;
using PlResponse = Response<struct PlTag, Setting>;
using DqResponse = Response<struct DqTag, Setting>;
using EtResponse = Response<struct EtTag, Setting>;
using FqResponse = Response<struct FqTag, Setting>;
using ArResponse = Response<struct ArTag, Setting>;
using TsResponse = Response<struct TsTag, int>;
using EvResponse = Response<struct EvTag, int>;
using MmResponse = Response<struct MmTag, DeviceCommand::Mm::Reply>;
using VhResponse = Response<struct VhTag, int>;
using HtResponse = Response<struct HtTag, int>;
using HiResponse = Response<struct HiTag, HeadInfo>;
using IiResponse = Response<struct IiTag, std::string>;
using VeResponse = Response<struct VeTag, DeviceCommand::Ve::Reply>;
using PassThroughCommunicationFailure = Reply<struct PassThroughCommunicationFailureTag, NoFields>;
using PassThroughResponse = Reply<struct PassThroughResponseTag, Text>;
using PcStreamData = Reply<struct PcStreamDataTag, Text>;
using StreamData = Reply<struct StreamDataTag, TimedText>;
using CommunicationFailure = Reply<struct CommunicationFailureTag, FailureCode>;

// One operation per message class, in the order of the reply table, then the direct call through
// which the firmware upgrade sends its loader commands.
class Message::Handler {
public:
    virtual void handle(DnResponse& message) = 0;
    virtual void handle(RqResponse& message) = 0;
    virtual void handle(CqResponse& message) = 0;
    virtual void handle(DsResponse& message) = 0;
    virtual void handle(XpResponse& message) = 0;
    virtual void handle(HcResponse& message) = 0;
    virtual void handle(SoResponse& message) = 0;
    virtual void handle(Dc1Response& message) = 0;
    virtual void handle(Dc0Response& message) = 0;
    virtual void handle(HrrlResponse& message) = 0;
    virtual void handle(AdResponse& message) = 0;
    virtual void handle(SrResponse& message) = 0;
    virtual void handle(SaResponse& message) = 0;
    virtual void handle(RrResponse& message) = 0;
    virtual void handle(WrResponse& message) = 0;
    virtual void handle(GeResponse& message) = 0;
    virtual void handle(ZsResponse& message) = 0;
    virtual void handle(ZqResponse& message) = 0;
    virtual void handle(ZeResponse& message) = 0;
    virtual void handle(ZaResponse& message) = 0;
    virtual void handle(BqResponse& message) = 0;
    virtual void handle(Bi5Response& message) = 0;
    virtual void handle(Bi2Response& message) = 0;
    virtual void handle(SiResponse& message) = 0;
    virtual void handle(AqResponse& message) = 0;
    virtual void handle(AAPcResponse& message) = 0;
    virtual void handle(GuResponse& message) = 0;
    virtual void handle(MaResponse& message) = 0;
    virtual void handle(WdResponse& message) = 0;
    virtual void handle(WeResponse& message) = 0;
    virtual void handle(EpResponse& message) = 0;
    virtual void handle(WlResponse& message) = 0;
    virtual void handle(WiResponse& message) = 0;
    virtual void handle(WnResponse& message) = 0;
    virtual void handle(AwResponse& message) = 0;
    virtual void handle(UtResponse& message) = 0;
    virtual void handle(PlResponse& message) = 0;
    virtual void handle(DqResponse& message) = 0;
    virtual void handle(EtResponse& message) = 0;
    virtual void handle(FqResponse& message) = 0;
    virtual void handle(ArResponse& message) = 0;
    virtual void handle(TsResponse& message) = 0;
    virtual void handle(EvResponse& message) = 0;
    virtual void handle(MmResponse& message) = 0;
    virtual void handle(VhResponse& message) = 0;
    virtual void handle(HtResponse& message) = 0;
    virtual void handle(HiResponse& message) = 0;
    virtual void handle(IiResponse& message) = 0;
    virtual void handle(VeResponse& message) = 0;
    virtual void handle(PassThroughCommunicationFailure& message) = 0;
    virtual void handle(PassThroughResponse& message) = 0;
    virtual void handle(PcStreamData& message) = 0;
    virtual void handle(StreamData& message) = 0;
    virtual void handle(CommunicationFailure& message) = 0;

    // Sends host or upgrade text to the head as a pass-through under session 0.
    virtual void SendPcMessageToAnalogModule(const std::string& text, std::int32_t port) = 0;

protected:
    ~Handler() = default;
};

}  // namespace FromAmModule
