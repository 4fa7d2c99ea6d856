/*
 * Turns the messages of the head module into a list of names that tests can compare.
 * HeadLinkFixture::receive() takes a message from the queue and calls accept() with this handler;
 * the overload reached appends its name to a list, and the fixture reads the last entry straight
 * afterwards. Dispatch therefore happens on the thread that calls receive(), and the lists need no
 * lock. Texts meant for the analog module are kept apart, together with their port.
 */
#pragma once
// The measurement manager's side of the head messages, as tests see it: every message names
// itself by the handler operation that its double dispatch reaches.

#include <string>
#include <utility>
#include <vector>

#include "meter/head/FromAmModule.h"

// Each handle() has to append exactly one name, because the fixture takes the last entry for the
// message it has just dispatched. An overload that appended nothing would make expect() judge a
// message by the name of the one before it. With override, the compiler rejects an overload for a
// message that the Handler interface does not declare.
class RecordingHandler final : public FromAmModule::Message::Handler {
public:
    // The names are plain literals that must match what tests pass to expect(); the compiler does
    // not notice a misspelt one, which shows up as an "expected ..., received ..." exception. The
    // message itself is not read here: tests get its fields from the reference that expect()
    // returns.
    void handle(FromAmModule::DnResponse&) override { kinds.push_back("DnResponse"); }
    void handle(FromAmModule::RqResponse&) override { kinds.push_back("RqResponse"); }
    void handle(FromAmModule::CqResponse&) override { kinds.push_back("CqResponse"); }
    void handle(FromAmModule::DsResponse&) override { kinds.push_back("DsResponse"); }
    void handle(FromAmModule::XpResponse&) override { kinds.push_back("XpResponse"); }
    void handle(FromAmModule::HcResponse&) override { kinds.push_back("HcResponse"); }
    void handle(FromAmModule::SoResponse&) override { kinds.push_back("SoResponse"); }
    void handle(FromAmModule::Dc1Response&) override { kinds.push_back("Dc1Response"); }
    void handle(FromAmModule::Dc0Response&) override { kinds.push_back("Dc0Response"); }
    void handle(FromAmModule::HrrlResponse&) override { kinds.push_back("HrrlResponse"); }
    void handle(FromAmModule::AdResponse&) override { kinds.push_back("AdResponse"); }
    void handle(FromAmModule::SrResponse&) override { kinds.push_back("SrResponse"); }
    void handle(FromAmModule::SaResponse&) override { kinds.push_back("SaResponse"); }
    // receiveUpToMarker() looks for this very name to find its marker. With another spelling it
    // would read on until receive() throws because no message came for ten seconds.
    void handle(FromAmModule::RrResponse&) override { kinds.push_back("RrResponse"); }
    void handle(FromAmModule::WrResponse&) override { kinds.push_back("WrResponse"); }
    void handle(FromAmModule::GeResponse&) override { kinds.push_back("GeResponse"); }
    void handle(FromAmModule::ZsResponse&) override { kinds.push_back("ZsResponse"); }
    void handle(FromAmModule::ZqResponse&) override { kinds.push_back("ZqResponse"); }
    void handle(FromAmModule::ZeResponse&) override { kinds.push_back("ZeResponse"); }
    void handle(FromAmModule::ZaResponse&) override { kinds.push_back("ZaResponse"); }
    void handle(FromAmModule::BqResponse&) override { kinds.push_back("BqResponse"); }
    void handle(FromAmModule::Bi5Response&) override { kinds.push_back("Bi5Response"); }
    void handle(FromAmModule::Bi2Response&) override { kinds.push_back("Bi2Response"); }
    void handle(FromAmModule::SiResponse&) override { kinds.push_back("SiResponse"); }
    void handle(FromAmModule::AqResponse&) override { kinds.push_back("AqResponse"); }
    void handle(FromAmModule::AAPcResponse&) override { kinds.push_back("AAPcResponse"); }
    void handle(FromAmModule::GuResponse&) override { kinds.push_back("GuResponse"); }
    void handle(FromAmModule::MaResponse&) override { kinds.push_back("MaResponse"); }
    void handle(FromAmModule::WdResponse&) override { kinds.push_back("WdResponse"); }
    void handle(FromAmModule::WeResponse&) override { kinds.push_back("WeResponse"); }
    void handle(FromAmModule::EpResponse&) override { kinds.push_back("EpResponse"); }
    void handle(FromAmModule::WlResponse&) override { kinds.push_back("WlResponse"); }
    void handle(FromAmModule::WiResponse&) override { kinds.push_back("WiResponse"); }
    void handle(FromAmModule::WnResponse&) override { kinds.push_back("WnResponse"); }
    void handle(FromAmModule::AwResponse&) override { kinds.push_back("AwResponse"); }
    void handle(FromAmModule::UtResponse&) override { kinds.push_back("UtResponse"); }
    void handle(FromAmModule::PlResponse&) override { kinds.push_back("PlResponse"); }
    void handle(FromAmModule::DqResponse&) override { kinds.push_back("DqResponse"); }
    void handle(FromAmModule::EtResponse&) override { kinds.push_back("EtResponse"); }
    void handle(FromAmModule::FqResponse&) override { kinds.push_back("FqResponse"); }
    void handle(FromAmModule::ArResponse&) override { kinds.push_back("ArResponse"); }
    void handle(FromAmModule::TsResponse&) override { kinds.push_back("TsResponse"); }
    void handle(FromAmModule::EvResponse&) override { kinds.push_back("EvResponse"); }
    void handle(FromAmModule::MmResponse&) override { kinds.push_back("MmResponse"); }
    void handle(FromAmModule::VhResponse&) override { kinds.push_back("VhResponse"); }
    void handle(FromAmModule::HtResponse&) override { kinds.push_back("HtResponse"); }
    void handle(FromAmModule::HiResponse&) override { kinds.push_back("HiResponse"); }
    void handle(FromAmModule::IiResponse&) override { kinds.push_back("IiResponse"); }
    void handle(FromAmModule::VeResponse&) override { kinds.push_back("VeResponse"); }
    void handle(FromAmModule::PassThroughCommunicationFailure&) override {
        kinds.push_back("PassThroughCommunicationFailure");
    }
    void handle(FromAmModule::PassThroughResponse&) override {
        kinds.push_back("PassThroughResponse");
    }
    void handle(FromAmModule::PcStreamData&) override { kinds.push_back("PcStreamData"); }
    // Stream blocks go into the same list as the responses, so one that arrives between two
    // responses makes an expect() for the second response throw.
    void handle(FromAmModule::StreamData&) override { kinds.push_back("StreamData"); }
    void handle(FromAmModule::CommunicationFailure&) override {
        // SimulatedProfilesTest checks that this name is absent. A different spelling here would
        // let that check pass even when a command failed.
        kinds.push_back("CommunicationFailure");
    }

    // Adds nothing to the kinds, so expect() and receiveUpToMarker() do not count such a call as a
    // message. The text is copied, as the reference need not outlive the call.
    void SendPcMessageToAnalogModule(const std::string& text, std::int32_t port) override {
        passThroughs.emplace_back(text, port);
    }

    // In order of arrival, and not emptied by this class: a test that looks at one stretch has to
    // remember where it began or clear the list itself. back() is valid only once a message has
    // been handled.
    std::vector<std::string> kinds;
    std::vector<std::pair<std::string, std::int32_t>> passThroughs;
};
