/*
 * Carries an information page and a 32-bit parameter between their registered parameters and the
 * command block, in both directions. Derived classes supply the command code and page names, and
 * call FillBlock from their own PrepareCommand.
 */
#include "tool/devices/api/HidInfoCommand.h"

#include "platform/kernel/Bytes.h"
#include "tool/devices/api/ParameterList.h"

namespace api {

HidInfoCommand::HidInfoCommand(BYTE family, BYTE code, PageNames pages, const std::wstring& parameters)
    : QsApiT(family, directionFromDevice, L"Inquiry"), m_code(code) {
    RegisterParameters(std::move(pages));
    // Registration has to come first, because the parser fills the parameters in this list.
    property::ParseParameterList(parameters, GetParameters());
}

HidInfoCommand::HidInfoCommand(BYTE family, BYTE code, PageNames pages, BYTE infoPage, DWORD infoParam)
    : QsApiT(family, directionFromDevice, L"Inquiry"), m_code(code) {
    RegisterParameters(std::move(pages));
    m_infoPage.m_value = infoPage;
    m_infoParam.m_value = infoParam;
}

void HidInfoCommand::RegisterParameters(PageNames pages) {
    m_infoPage.m_valueNames = std::move(pages);
    RegisterParameter(L"InfoPage:", m_infoPage);
    RegisterParameter(L"InfoParam:", m_infoParam);
}

void HidInfoCommand::FillBlock() {
    m_cdb = {};
    m_cdb.command = m_code;
    m_cdb.infoPage = m_infoPage.m_value;
    platform::storeBe32(m_cdb.infoParam, m_infoParam.m_value);
    SetTag(0);
}

// The virtual PrepareCommand then rebuilds the block and lets the derived class set the transfer
// size for the decoded page.
void HidInfoCommand::ParseCdb() {
    m_infoPage.m_value = m_cdb.infoPage;
    m_infoParam.m_value = platform::loadBe32(m_cdb.infoParam);
    PrepareCommand();
}

}  // namespace api
