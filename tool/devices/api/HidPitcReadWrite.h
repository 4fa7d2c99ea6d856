#pragma once
// The programming image's memory commands ("PITC"): read `length` units of `data size` bytes
// from an address, or write the command's data to one. Block: address, length and flags,
// big-endian, in bytes 1-12.

#include <string>

#include "tool/devices/api/HidCdb.h"
#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"

namespace api {

class HidPitcRead final : public QsApiT<_QS_HID_CDB::_CDBHIDREADWRITE> {
public:
    explicit HidPitcRead(const std::wstring& parameters);
    HidPitcRead(DWORD address, DWORD length, DWORD flags, DWORD dataSize);

    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;
    void PrepareCommand() override;
    void ParseCdb() override;
    const std::wstring& GetResponseText() override;

    property::ParameterT<unsigned int> m_address;
    property::ParameterT<unsigned int> m_length;
    property::ParameterT<unsigned int> m_flags;
    property::ParameterT<unsigned int> m_dataSize;

private:
    void RegisterParameters();
};

class HidPitcWrite final : public QsApiT<_QS_HID_CDB::_CDBHIDREADWRITE> {
public:
    // The text names the image whose bytes are written; the parameters stay 0.
    explicit HidPitcWrite(const std::wstring& image);
    HidPitcWrite(DWORD address, DWORD length, DWORD flags, const BYTE* data, UINT size);

    void PrepareCommand() override;
    void ParseCdb() override;

    property::ParameterT<unsigned int> m_address;
    property::ParameterT<unsigned int> m_length;
    property::ParameterT<unsigned int> m_flags;

private:
    void RegisterParameters();
};

}  // namespace api
