// Handlers still to be written: each answers nothing yet. Each moves to the source file of its
// group when it is written.

#include "meter/hostlink/PcCommsManager.h"

namespace In = FromPcCommsModule;

// The screen capture is not built yet, so no capture is ever held.
void ScreenCaptureDeleter::operator()(ScreenCapture*) const {}

// The parameter has no name because the body never reads it, which avoids unused-parameter
// warnings. An empty body calls neither reply nor sendNew, so the port in the command's source
// gets no text from here.
void PcCommsManager::handle(const In::DeCommand&) {}
void PcCommsManager::handle(const In::HrpwCommand&) {}
void PcCommsManager::handle(const In::HrprCommand&) {}
void PcCommsManager::handle(const In::CvCommand&) {}
void PcCommsManager::handle(const In::AdCommand&) {}
// Query (negative value) and setting (1 disables the charger) end alike here: the charger flag is
// neither read nor changed.
void PcCommsManager::handle(const In::RcCommand&) {}
void PcCommsManager::handle(const In::BsCommand&) {}
void PcCommsManager::handle(const In::BvCommand&) {}
void PcCommsManager::handle(const In::MzCommand&) {}
void PcCommsManager::handle(const In::QtCommand&) {}
void PcCommsManager::handle(const In::CtCommand&) {}
void PcCommsManager::handle(const In::QdCommand&) {}
void PcCommsManager::handle(const In::CdCommand&) {}
void PcCommsManager::handle(const In::SkCommand&) {}
void PcCommsManager::handle(const In::DiCommand&) {}
void PcCommsManager::handle(const In::RkCommand&) {}
void PcCommsManager::handle(const In::WkCommand&) {}
// The serial number is neither checked nor stored, so the parameter store keeps its earlier one.
void PcCommsManager::handle(const In::WsCommand&) {}
void PcCommsManager::handle(const In::KpCommand&) {}
void PcCommsManager::handle(const In::HpCommand&) {}
// No timer starts, so the delay in the command has no effect.
void PcCommsManager::handle(const In::SdCommand&) {}
void PcCommsManager::handle(const In::ReCommand&) {}
void PcCommsManager::handle(const In::HwCommand&) {}
// The zeroing overloads do not look at PC control, so nothing is relayed in either mode.
void PcCommsManager::handle(const In::ZqCommand&) {}
void PcCommsManager::handle(const In::ZsCommand&) {}
void PcCommsManager::handle(const In::ZaCommand&) {}
void PcCommsManager::handle(const In::ZeCommand&) {}
void PcCommsManager::handle(const In::FbCommand&) {}
void PcCommsManager::handle(const In::FeCommand&) {}
void PcCommsManager::handle(const In::FpCommand&) {}
void PcCommsManager::handle(const In::FsCommand&) {}
void PcCommsManager::handle(const In::BqCommand&) {}
void PcCommsManager::handle(const In::MmCommand&) {}
void PcCommsManager::handle(const In::GeCommand&) {}
void PcCommsManager::handle(const In::AeCommand&) {}
// The raw bytes end here; without a relay to the head no later answer follows.
void PcCommsManager::handle(const In::AzCommand&) {}
void PcCommsManager::handle(const In::IiCommand&) {}
void PcCommsManager::handle(const In::VbCommand&) {}
void PcCommsManager::handle(const In::VfCommand&) {}
// Overloads differ only in the command type, so a call with a given type links only if that type
// has its own body.
void PcCommsManager::handle(const In::VeCommand&) {}
