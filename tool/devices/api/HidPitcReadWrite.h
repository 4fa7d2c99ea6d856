#pragma once
// The programming image's memory commands ("PITC"): read `length` units of `data size` bytes
// from an address, or write the command's data to one. Block: address, length and flags,
// big-endian, in bytes 1-12.

#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

// What the read and the write share: the address, length and flags parameters and their block.
class HidMemoryCommand : public QsApiT<_QS_HID_CDB::_CDBHIDREADWRITE> {
public:
    void ParseCdb() override;

    property::ParameterT<unsigned int> m_address;
    property::ParameterT<unsigned int> m_length;
    property::ParameterT<unsigned int> m_flags;

protected:
    HidMemoryCommand(BYTE direction, std::wstring name, BYTE code);
    void SetParameters(DWORD address, DWORD length, DWORD flags);
    // Clears the block and lays out code, address, length and flags; the tag goes back to 0.
    void FillBlock();

private:
    BYTE m_code;
};

class HidPitcRead final : public HidMemoryCommand {
public:
    explicit HidPitcRead(const std::wstring& parameters);
    HidPitcRead(DWORD address, DWORD length, DWORD flags, DWORD dataSize);

    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    void PrepareCommand() override;
    const std::wstring& GetResponseText() override;

    property::ParameterT<unsigned int> m_dataSize;
};

class HidPitcWrite final : public HidMemoryCommand {
public:
    // The text names the image whose bytes are written; the parameters stay 0.
    explicit HidPitcWrite(const std::wstring& image);
    HidPitcWrite(DWORD address, DWORD length, DWORD flags, const BYTE* data, UINT size);

    void PrepareCommand() override;
};

}  // namespace api
