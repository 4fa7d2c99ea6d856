/*
 * Turns each typed reply from the main thread into its text and hands it to one virtual write
 * call. A message arrives at the handle overload for its class, which passes it to the shared
 * reply template; PcCommands::replyText makes the text and sendReply carries it to the port named
 * in the message. The class keeps no state of its own, so replies go out in the order in which
 * they are handled.
 */
#pragma once
// The host-link module's handling of every reply class: format the reply text and write it to the
// message's port. The module derives from this and adds the control messages and stream lines and
// the writing itself. Runs on the "PC" thread.

#include <cstdint>
#include <string>

#include "meter/hostlink/PcCommands.h"
#include "meter/hostlink/ToPcCommsModule.h"

// Abstract: sendReply and the handlers for control messages and stream lines are left to the
// derived class. Declaring any handle there hides all the overloads below, which is why
// PcCommsModule brings them back with a using-declaration.
class PcReplyWriter : public ToPcCommsModule::Message::Handler {
public:
    // Writes `text` and a line end to the port.
    virtual void sendReply(std::uint32_t destination, const std::string& text) = 0;

    // The bodies look alike but cannot be merged: in each one the parameter's static type selects
    // the replyText for that class at compile time.
    void handle(const ToPcCommsModule::DeResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::HrpwResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::HrprResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::CvResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::AdResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::RcResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::BsResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::BvResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::MzResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::QtResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::CtResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::QdResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::CdResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::DiResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::RkResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::WkResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::WsResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::KpResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::HpResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::SdResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::ReResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::HwResponse& message) override { reply(message); }
    // The module also takes the reply's port as its stream port: override, then call this.
    void handle(const ToPcCommsModule::CsResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::ZeResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::GeResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::AeResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::KfResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::AzResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::IiResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::VbResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::VfResponse& message) override { reply(message); }
    void handle(const ToPcCommsModule::VeResponse& message) override { reply(message); }
    // A new reply class needs its own line in this list, and a replyText that accepts it, before
    // its text can reach a port.
    void handle(const ToPcCommsModule::Response& message) override { reply(message); }

protected:
    // Protected, so that code outside cannot delete a writer through this base; the module is
    // destroyed as its own type.
    ~PcReplyWriter() = default;

private:
    // Reply is deduced as the concrete class, so a reply class without a matching replyText fails
    // to compile here.
    template <class Reply>
    void reply(const Reply& message) {
        // The text is complete before sendReply is called. In PcCommsModule the same sendReply
        // also serves the frame parser's error replies, so both kinds take one path to the ports.
        sendReply(message.destination, PcCommands::replyText(message));
    }
};
