#pragma once
// Reads one property of a logical drive, chosen by the info type: sizes, type, tag, versions,
// write protection, serial number, media state. Each getter answers the decoded value when the
// command asked for its info type, else its own default.

#include <array>

#include "tool/devices/api/ParameterT.h"
#include "tool/devices/api/QsApiT.h"
#include "tool/devices/api/ScsiCdb.h"

namespace api {

class QsGetLogicalDriveInfo final : public QsApiT<_QS_SCSI_CDB::_CDBDRIVEINFO16> {
public:
    enum InfoType : BYTE {
        infoSectorSizeInBytes = 0,
        infoEraseSizeInBytes = 1,
        infoSizeInBytes = 2,
        infoSizeInMegaBytes = 3,
        infoSizeInSectors = 4,
        infoDriveType = 5,
        infoDriveTag = 6,
        infoComponentVersion = 7,
        infoProjectVersion = 8,
        infoIsWriteProtected = 9,
        infoSizeOfSerialNumberInBytes = 10,
        infoSerialNumber = 11,
        infoMediaPresent = 12,
        infoMediaChange = 13,
    };
    static constexpr std::size_t resultSize = 256;

    QsGetLogicalDriveInfo(BYTE driveNumber, BYTE infoType, UINT responseSize);

    void PrepareCommand() override;
    void ParseCdb() override;
    void ProcessResponse(const BYTE* data, UINT offset, UINT count) override;

    DWORD GetSectorSize() const { return static_cast<DWORD>(valueOr(infoSectorSizeInBytes, 0)); }
    DWORD GetEraseSize() const { return static_cast<DWORD>(valueOr(infoEraseSizeInBytes, 0)); }
    ULONGLONG GetSizeInBytes() const { return valueOr(infoSizeInBytes, 0); }
    ULONGLONG GetSizeInMegaBytes() const { return valueOr(infoSizeInMegaBytes, 0); }
    ULONGLONG GetSizeInSectors() const { return valueOr(infoSizeInSectors, 0); }
    DWORD GetDriveType() const { return static_cast<DWORD>(valueOr(infoDriveType, 255)); }
    DWORD GetDriveTag() const { return static_cast<DWORD>(valueOr(infoDriveTag, 0xFFFFFFFE)); }
    BYTE GetWriteProtected() const { return static_cast<BYTE>(valueOr(infoIsWriteProtected, 1)); }
    DWORD GetSerialNumberSize() const {
        return static_cast<DWORD>(valueOr(infoSizeOfSerialNumberInBytes, 0));
    }
    BYTE GetMediaPresent() const { return static_cast<BYTE>(valueOr(infoMediaPresent, 1)); }
    BYTE GetMediaChanged() const { return static_cast<BYTE>(valueOr(infoMediaChange, 1)); }
    // The result area: the serial number's bytes, last received first.
    const std::array<BYTE, resultSize>& GetResult() const { return m_result; }

    property::ParameterT<unsigned char> m_driveNumber;
    property::ParameterT<unsigned char> m_infoType;
    property::ParameterT<unsigned int> m_responseSize;

private:
    ULONGLONG valueOr(BYTE wanted, ULONGLONG fallback) const {
        return m_cdb.infoType == wanted && m_decoded ? m_value : fallback;
    }

    std::array<BYTE, resultSize> m_result{};
    ULONGLONG m_value = 0;
    bool m_decoded = false;
};

}  // namespace api
