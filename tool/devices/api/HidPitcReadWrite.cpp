#include "tool/devices/api/HidPitcReadWrite.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/kernel/Bytes.h"
#include "tool/devices/api/ParameterList.h"
#include "tool/devices/api/QsFwComponent.h"

namespace api {

namespace {

template <class Block>
void fillBlock(Block& cdb, BYTE code, DWORD address, DWORD length, DWORD flags) {
    cdb = {};
    cdb.command = code;
    platform::storeBe32(cdb.address, address);
    platform::storeBe32(cdb.length, length);
    platform::storeBe32(cdb.flags, flags);
}

}  // namespace

HidPitcRead::HidPitcRead(const std::wstring& parameters)
    : QsApiT(familyHidPitc, directionFromDevice, L"Read") {
    RegisterParameters();
    property::ParseParameterList(parameters, GetParameters());
    HidPitcRead::PrepareCommand();
}

HidPitcRead::HidPitcRead(DWORD address, DWORD length, DWORD flags, DWORD dataSize)
    : QsApiT(familyHidPitc, directionFromDevice, L"Read") {
    RegisterParameters();
    m_address.m_value = address;
    m_length.m_value = length;
    m_flags.m_value = flags;
    m_dataSize.m_value = dataSize;
    HidPitcRead::PrepareCommand();
}

void HidPitcRead::RegisterParameters() {
    RegisterParameter(L"Address:", m_address);
    RegisterParameter(L"Length:", m_length);
    RegisterParameter(L"Flags:", m_flags);
    RegisterParameter(L"DataSize:", m_dataSize);
}

void HidPitcRead::PrepareCommand() {
    fillBlock(m_cdb, _QS_HID_CDB::pitcRead, m_address.m_value, m_length.m_value, m_flags.m_value);
    SetTag(0);
    m_responseData.clear();
    m_responseData.shrink_to_fit();
    // A length and unit size whose product does not fit the 32-bit transfer size would ask for
    // a wrapped, wrong amount: such a read asks for nothing.
    const std::uint64_t size = std::uint64_t{m_length.m_value} * m_dataSize.m_value;
    m_transferSize = size > UINT32_MAX ? 0 : static_cast<UINT>(size);
    try {
        m_responseData.assign(m_transferSize, 0);
    } catch (const std::bad_alloc&) {
        // Without room for the answer the bytes read are dropped.
        m_responseData.clear();
    }
}

void HidPitcRead::ParseCdb() {
    m_address.m_value = platform::loadBe32(m_cdb.address);
    m_length.m_value = platform::loadBe32(m_cdb.length);
    m_flags.m_value = platform::loadBe32(m_cdb.flags);
    PrepareCommand();
}

void HidPitcRead::ProcessResponse(const BYTE* data, UINT offset, UINT count) {
    if (!data || m_responseData.empty() || offset >= m_responseData.size()) {
        return;
    }
    const std::size_t take = std::min<std::size_t>(count, m_responseData.size() - offset);
    std::copy_n(data, take, m_responseData.begin() + offset);
}

const std::wstring& HidPitcRead::GetResponseText() {
    if (!m_responseData.empty()) {
        HexDump(m_responseData.data(), 16, 4);
    }
    return m_responseText;
}

HidPitcWrite::HidPitcWrite(const std::wstring& image)
    : QsApiT(familyHidPitc, directionToDevice, L"Write") {
    RegisterParameters();
    QsFwComponent component(image, QsFwComponent::sourceFileThenResource, 0);
    SetCommandData(component.GetData(), component.GetLoadError() ? 0 : component.GetDataSize());
}

HidPitcWrite::HidPitcWrite(DWORD address, DWORD length, DWORD flags, const BYTE* data, UINT size)
    : QsApiT(familyHidPitc, directionToDevice, L"Write") {
    RegisterParameters();
    m_address.m_value = address;
    m_length.m_value = length;
    m_flags.m_value = flags;
    SetCommandData(data, size);
}

void HidPitcWrite::RegisterParameters() {
    RegisterParameter(L"Address:", m_address);
    RegisterParameter(L"Length:", m_length);
    RegisterParameter(L"Flags:", m_flags);
}

void HidPitcWrite::PrepareCommand() {
    fillBlock(m_cdb, _QS_HID_CDB::pitcWrite, m_address.m_value, m_length.m_value, m_flags.m_value);
    SetTag(0);
    m_transferSize = static_cast<UINT>(m_commandData.size());
}

void HidPitcWrite::ParseCdb() {
    m_address.m_value = platform::loadBe32(m_cdb.address);
    m_length.m_value = platform::loadBe32(m_cdb.length);
    m_flags.m_value = platform::loadBe32(m_cdb.flags);
    PrepareCommand();
}

}  // namespace api
