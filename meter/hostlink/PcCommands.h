#pragma once
// The text codec of the host protocol: one argument parser per host command, which checks the
// argument text and fills the command's fields, and one reply formatter per response class.
// Parsers run on the "PC" thread, formatters too; both are pure functions of their inputs.
//
// A parser returns the error reply ("?PARAM ERROR", "?COUNT ERROR", "?CHECKSUM ERROR"), or an
// empty text when it accepted the arguments; only then are the fields filled. A formatter returns
// the reply without its line end.

#include <string>

#include "meter/hostlink/FromPcCommsModule.h"
#include "meter/hostlink/ToPcCommsModule.h"

namespace PcCommands {

namespace In = FromPcCommsModule;
namespace Out = ToPcCommsModule;

// Commands without fields: only blanks may follow the name ("VE" also takes one digit, "AE" and
// "GE" take anything).
std::string parseArguments(const std::string& arguments, In::VeCommand& command);
std::string parseArguments(const std::string& arguments, In::VfCommand& command);
std::string parseArguments(const std::string& arguments, In::VbCommand& command);
std::string parseArguments(const std::string& arguments, In::IiCommand& command);
std::string parseArguments(const std::string& arguments, In::AeCommand& command);
std::string parseArguments(const std::string& arguments, In::GeCommand& command);
std::string parseArguments(const std::string& arguments, In::FeCommand& command);
std::string parseArguments(const std::string& arguments, In::FbCommand& command);
std::string parseArguments(const std::string& arguments, In::ZeCommand& command);
std::string parseArguments(const std::string& arguments, In::ZaCommand& command);
std::string parseArguments(const std::string& arguments, In::ZsCommand& command);
std::string parseArguments(const std::string& arguments, In::ZqCommand& command);
std::string parseArguments(const std::string& arguments, In::HpCommand& command);
std::string parseArguments(const std::string& arguments, In::KpCommand& command);
std::string parseArguments(const std::string& arguments, In::QdCommand& command);
std::string parseArguments(const std::string& arguments, In::QtCommand& command);
std::string parseArguments(const std::string& arguments, In::BvCommand& command);
std::string parseArguments(const std::string& arguments, In::BsCommand& command);
std::string parseArguments(const std::string& arguments, In::DeCommand& command);
// The only parser that sees the line end: the head gets it as received.
std::string parseArguments(const std::string& arguments, const std::string& terminator,
                           In::AzCommand& command);
std::string parseArguments(const std::string& arguments, In::KfCommand& command);
std::string parseArguments(const std::string& arguments, In::MmCommand& command);
std::string parseArguments(const std::string& arguments, In::BqCommand& command);
std::string parseArguments(const std::string& arguments, In::ReCommand& command);
std::string parseArguments(const std::string& arguments, In::FsCommand& command);
std::string parseArguments(const std::string& arguments, In::FpCommand& command);
std::string parseArguments(const std::string& arguments, In::CsCommand& command);
std::string parseArguments(const std::string& arguments, In::HwCommand& command);
std::string parseArguments(const std::string& arguments, In::SdCommand& command);
std::string parseArguments(const std::string& arguments, In::WsCommand& command);
std::string parseArguments(const std::string& arguments, In::RkCommand& command);
std::string parseArguments(const std::string& arguments, In::WkCommand& command);
std::string parseArguments(const std::string& arguments, In::DiCommand& command);
std::string parseArguments(const std::string& arguments, In::SkCommand& command);
std::string parseArguments(const std::string& arguments, In::CdCommand& command);
std::string parseArguments(const std::string& arguments, In::CtCommand& command);
std::string parseArguments(const std::string& arguments, In::MzCommand& command);
std::string parseArguments(const std::string& arguments, In::RcCommand& command);
std::string parseArguments(const std::string& arguments, In::AdCommand& command);
std::string parseArguments(const std::string& arguments, In::CvCommand& command);
std::string parseArguments(const std::string& arguments, In::HrprCommand& command);
std::string parseArguments(const std::string& arguments, In::HrpwCommand& command);

// Reply texts of the responses with fields of their own.
std::string replyText(const Out::VeResponse& response);
std::string replyText(const Out::VfResponse& response);
std::string replyText(const Out::VbResponse& response);
std::string replyText(const Out::IiResponse& response);
std::string replyText(const Out::GeResponse& response);
std::string replyText(const Out::CsResponse& response);
std::string replyText(const Out::DeResponse& response);
std::string replyText(const Out::DiResponse& response);
std::string replyText(const Out::HwResponse& response);
std::string replyText(const Out::BvResponse& response);
std::string replyText(const Out::AdResponse& response);
std::string replyText(const Out::CvResponse& response);
std::string replyText(const Out::HrprResponse& response);
std::string replyText(const Out::HrpwResponse& response);
std::string replyText(const Out::BsResponse& response);
std::string replyText(const Out::RcResponse& response);
std::string replyText(const Out::QdResponse& response);
std::string replyText(const Out::QtResponse& response);
std::string replyText(const Out::RkResponse& response);
std::string replyText(const Out::AeResponse& response);
std::string replyText(const Out::KpResponse& response);
std::string replyText(const Out::AzResponse& response);
std::string replyText(const Out::Response& response);
// Every other response is the plain acknowledgement "*".
template <class Response>
std::string replyText(const Response&) {
    return "*";
}

}  // namespace PcCommands
