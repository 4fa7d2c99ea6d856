/*
 * Builds the memory read and write commands and collects the data of a read. Address, length and
 * flags live in registered parameters; FillBlock copies them into the block and ParseCdb takes
 * them back out. A read sizes its buffer in PrepareCommand and ProcessResponse fills it piece by
 * piece, so preparing again discards the data received so far. A write takes its transfer size
 * from the stored command data.
 */
#include "tool/devices/api/HidPitcReadWrite.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "platform/kernel/Bytes.h"
#include "tool/devices/api/ParameterList.h"
#include "tool/devices/api/QsFwComponent.h"

namespace api {

HidMemoryCommand::HidMemoryCommand(BYTE direction, std::wstring name, BYTE code)
    : QsApiT(familyHidPitc, direction, std::move(name)), m_code(code) {
    RegisterParameter(L"Address:", m_address);
    RegisterParameter(L"Length:", m_length);
    RegisterParameter(L"Flags:", m_flags);
}

void HidMemoryCommand::SetParameters(DWORD address, DWORD length, DWORD flags) {
    m_address.m_value = address;
    m_length.m_value = length;
    m_flags.m_value = flags;
}

void HidMemoryCommand::FillBlock() {
    m_cdb = {};
    m_cdb.command = m_code;
    platform::storeBe32(m_cdb.address, m_address.m_value);
    platform::storeBe32(m_cdb.length, m_length.m_value);
    platform::storeBe32(m_cdb.flags, m_flags.m_value);
    SetTag(0);
}

// The block has no field for a read's data size, so PrepareCommand multiplies the decoded length
// by the data size already set in the object.
void HidMemoryCommand::ParseCdb() {
    SetParameters(platform::loadBe32(m_cdb.address), platform::loadBe32(m_cdb.length),
                  platform::loadBe32(m_cdb.flags));
    PrepareCommand();
}

HidPitcRead::HidPitcRead(const std::wstring& parameters)
    : HidMemoryCommand(directionFromDevice, L"Read", _QS_HID_CDB::pitcRead) {
    // Must be registered before the text is parsed, or "DataSize:" would have no parameter to go
    // to.
    RegisterParameter(L"DataSize:", m_dataSize);
    property::ParseParameterList(parameters, GetParameters());
    HidPitcRead::PrepareCommand();
}

HidPitcRead::HidPitcRead(DWORD address, DWORD length, DWORD flags, DWORD dataSize)
    : HidMemoryCommand(directionFromDevice, L"Read", _QS_HID_CDB::pitcRead) {
    RegisterParameter(L"DataSize:", m_dataSize);
    SetParameters(address, length, flags);
    m_dataSize.m_value = dataSize;
    HidPitcRead::PrepareCommand();
}

void HidPitcRead::PrepareCommand() {
    FillBlock();
    m_responseData.clear();
    // The old buffer is given back before the new one is allocated, so that two large ones need
    // not exist together.
    m_responseData.shrink_to_fit();
    // A length and unit size whose product does not fit the 32-bit transfer size would ask for
    // a wrapped, wrong amount: such a read asks for nothing.
    const std::uint64_t size = std::uint64_t{m_length.m_value} * m_dataSize.m_value;
    // 16 units of 4 bytes give 64. A length of 0x40000001 with size 4 gives 0x100000004, which
    // would wrap to 4, so the transfer size becomes 0.
    m_transferSize = size > UINT32_MAX ? 0 : static_cast<UINT>(size);
    try {
        m_responseData.assign(m_transferSize, 0);
    } catch (const std::bad_alloc&) {
        // Without room for the answer the bytes read are dropped.
        m_responseData.clear();
    }
}

void HidPitcRead::ProcessResponse(const BYTE* data, UINT offset, UINT count) {
    // The offset test also protects the subtraction below from wrapping around.
    if (!data || m_responseData.empty() || offset >= m_responseData.size()) {
        return;
    }
    // With a 64-byte buffer, 32 bytes arriving at offset 48 are cut to 16.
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
    : HidMemoryCommand(directionToDevice, L"Write", _QS_HID_CDB::pitcWrite) {
    QsFwComponent component(image, QsFwComponent::sourceFileThenResource, 0);
    SetCommandData(component.GetData(), component.GetLoadError() ? 0 : component.GetDataSize());
}

HidPitcWrite::HidPitcWrite(DWORD address, DWORD length, DWORD flags, const BYTE* data, UINT size)
    : HidMemoryCommand(directionToDevice, L"Write", _QS_HID_CDB::pitcWrite) {
    // The length goes into the block as given; it is not derived from the size of the data.
    SetParameters(address, length, flags);
    SetCommandData(data, size);
}

void HidPitcWrite::PrepareCommand() {
    FillBlock();
    m_transferSize = static_cast<UINT>(m_commandData.size());
}

}  // namespace api
