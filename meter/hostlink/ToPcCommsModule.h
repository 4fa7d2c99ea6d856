#pragma once
// Replies, stream lines and control requests from the command manager on the main thread to the
// host-link thread "PC". The manager creates them on the heap and stamps destination port and
// session id when it sends them; the module owns each one from taking it off its queue and writes
// a reply or stream line to its port (PcReplyWriter formats the replies).

#include <cstdint>
#include <string>
#include <vector>

#include "meter/core/Date.h"
#include "meter/core/DispatchedMessage.h"
#include "meter/core/MessageFields.h"
#include "meter/core/Time.h"
#include "meter/hostlink/PcPort.h"

namespace ToPcCommsModule {

class Message {
public:
    class Handler;

    virtual ~Message() = default;
    virtual void accept(Handler& handler) = 0;

    // The manager's session; the module stamps it on every command it posts afterwards.
    std::uint32_t sessionId = 0;
    // A PcPort: 1 USB, 2 RS232, 3 the stream port (stream lines), 0 control messages.
    std::uint32_t destination = 0;
};

// Field sets shared with other message families, then this family's own.
using MessageFields::DateField;
using MessageFields::Flag;
using MessageFields::NoFields;
using MessageFields::SignedValue;
using MessageFields::Text;
using MessageFields::TimeField;
using MessageFields::UnsignedValue;
using MessageFields::Words;

struct BaudRate {
    std::uint32_t baudRate = 0;
};
struct Status {
    // A battery status; never the no-battery status.
    std::int32_t status = 0;
};
struct Version {
    std::wstring prefix;
    std::int32_t version = 0;  // hundredths: 141 reads 1.41
};
struct VersionAndRevision {
    std::wstring prefix;
    std::int32_t version = 0;
    std::int32_t revision = 0;
};
struct BareVersion {
    std::int32_t version = 0;
};
struct Identity {
    std::wstring text1;
    std::uint32_t number = 0;
    std::wstring text2;
};

template <class Tag, class Fields = NoFields>
using Reply = DispatchedMessage<Message, Tag, Fields>;

using CsModeChanged = Reply<struct CsModeChangedTag, Flag>;
using ReconnectUSB = Reply<struct ReconnectUSBTag>;
using SetBaudRate = Reply<struct SetBaudRateTag, BaudRate>;
using Stream = Reply<struct StreamTag, Text>;
using Response = Reply<struct ResponseTag, Text>;
using DeResponse = Reply<struct DeTag, Text>;
using GeResponse = Reply<struct GeTag, Text>;
using CsResponse = Reply<struct CsTag, Text>;
using DiResponse = Reply<struct DiTag, Text>;
using KpResponse = Reply<struct KpTag, Text>;
using AzResponse = Reply<struct AzTag, Text>;
using HrpwResponse = Reply<struct HrpwTag, SignedValue>;
using HrprResponse = Reply<struct HrprTag, SignedValue>;
using CvResponse = Reply<struct CvTag, SignedValue>;
using AdResponse = Reply<struct AdTag, SignedValue>;
using BvResponse = Reply<struct BvTag, SignedValue>;
using RcResponse = Reply<struct RcTag, SignedValue>;  // -1 answers the plain acknowledgement
using BsResponse = Reply<struct BsTag, Status>;
using HwResponse = Reply<struct HwTag, UnsignedValue>;
using QdResponse = Reply<struct QdTag, DateField>;
using QtResponse = Reply<struct QtTag, TimeField>;
using RkResponse = Reply<struct RkTag, Words>;
using VeResponse = Reply<struct VeTag, Version>;
using VfResponse = Reply<struct VfTag, VersionAndRevision>;
using VbResponse = Reply<struct VbTag, BareVersion>;
using IiResponse = Reply<struct IiTag, Identity>;
using AeResponse = Reply<struct AeTag>;
using MzResponse = Reply<struct MzTag>;
using CtResponse = Reply<struct CtTag>;
using CdResponse = Reply<struct CdTag>;
using WkResponse = Reply<struct WkTag>;
using WsResponse = Reply<struct WsTag>;
using HpResponse = Reply<struct HpTag>;
using SdResponse = Reply<struct SdTag>;
using ReResponse = Reply<struct ReTag>;
using ZeResponse = Reply<struct ZeTag>;
using KfResponse = Reply<struct KfTag>;

// One operation per message class, in the module's slot order.
class Message::Handler {
public:
    virtual void handle(const CsModeChanged& message) = 0;
    virtual void handle(const ReconnectUSB& message) = 0;
    virtual void handle(const DeResponse& message) = 0;
    virtual void handle(const HrpwResponse& message) = 0;
    virtual void handle(const HrprResponse& message) = 0;
    virtual void handle(const CvResponse& message) = 0;
    virtual void handle(const AdResponse& message) = 0;
    virtual void handle(const RcResponse& message) = 0;
    virtual void handle(const BsResponse& message) = 0;
    virtual void handle(const BvResponse& message) = 0;
    virtual void handle(const MzResponse& message) = 0;
    virtual void handle(const QtResponse& message) = 0;
    virtual void handle(const CtResponse& message) = 0;
    virtual void handle(const QdResponse& message) = 0;
    virtual void handle(const CdResponse& message) = 0;
    virtual void handle(const DiResponse& message) = 0;
    virtual void handle(const RkResponse& message) = 0;
    virtual void handle(const WkResponse& message) = 0;
    virtual void handle(const WsResponse& message) = 0;
    virtual void handle(const KpResponse& message) = 0;
    virtual void handle(const HpResponse& message) = 0;
    virtual void handle(const SdResponse& message) = 0;
    virtual void handle(const ReResponse& message) = 0;
    virtual void handle(const HwResponse& message) = 0;
    virtual void handle(const CsResponse& message) = 0;
    virtual void handle(const ZeResponse& message) = 0;
    virtual void handle(const GeResponse& message) = 0;
    virtual void handle(const AeResponse& message) = 0;
    virtual void handle(const KfResponse& message) = 0;
    virtual void handle(const AzResponse& message) = 0;
    virtual void handle(const IiResponse& message) = 0;
    virtual void handle(const VbResponse& message) = 0;
    virtual void handle(const VfResponse& message) = 0;
    virtual void handle(const VeResponse& message) = 0;
    virtual void handle(const SetBaudRate& message) = 0;
    virtual void handle(const Stream& message) = 0;
    virtual void handle(const Response& message) = 0;

protected:
    ~Handler() = default;
};

}  // namespace ToPcCommsModule
