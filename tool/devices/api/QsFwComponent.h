#pragma once
// A firmware image held in memory: the bytes of an image file or of a resource of the tool's own
// executable, the kind of image recognised from its header, where its payload starts, its
// product and component versions and its tag. A component is loaded once, by its constructor,
// and then only read.
//
// Headers are read with bounds checks: a field outside the image, or a version text that runs
// into the end of the window it is searched in, fails the load with 13 and leaves the image empty.

#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/devices/api/QsVersionInfo.h"
#include "tool/devices/api/ParameterT.h"

class QsFwComponent {
public:
    enum FileType : std::int32_t {
        FileType_Invalid = -1,
        FileType_Raw_Binary = 0,
        FileType_8100 = 1,
        FileType_8200_Jorv = 2,
        FileType_8200_Rsrc = 3,
        FileType_8300_Jorv = 4,
        FileType_8300_Rsrc = 5,
    };

    // Where an image comes from.
    static constexpr int sourceFileThenResource = 0;
    static constexpr int sourceResourceThenFile = 1;
    static constexpr int sourceFile = 2;
    static constexpr int sourceResource = 3;

    QsFwComponent();
    QsFwComponent(const std::wstring& name, int sourceMode, WORD language = 0);
    virtual ~QsFwComponent() = default;
    QsFwComponent(const QsFwComponent&) = delete;
    QsFwComponent& operator=(const QsFwComponent&) = delete;

    // The payload: the data from the payload offset on.
    DWORD GetDataSize() const;
    const BYTE* GetData() const;

    const QsVersionInfo& GetProductVersion() const { return m_productVersion; }
    const QsVersionInfo& GetComponentVersion() const { return m_componentVersion; }
    DWORD GetLoadError() const { return m_loadError; }
    FileType GetFileType() const { return m_fileType.m_value; }
    const property::ParameterT<FileType>& GetFileTypeParameter() const { return m_fileType; }
    DWORD GetPayloadOffset() const { return m_payloadOffset; }
    WORD GetTag() const { return m_tag; }
    WORD GetLanguage() const { return m_language; }
    const std::wstring& GetName() const { return m_name; }

    // The resource id for a name: chosen by the file name part ("updater.sb" 6000 ...), 0xFFFF
    // for any other.
    static WORD ResourceIdOf(const std::wstring& name);

    static constexpr const wchar_t* resourceType = L"JORVFWRESTYPE";

private:
    void Reset();
    DWORD LoadFile(const std::wstring& path);
    DWORD LoadResource(const std::wstring& name, WORD language);
    // Recognises the type and reads the versions; 13 (and an empty image) when a header does
    // not hold what it should.
    DWORD ReadHeader();

    std::wstring m_name;
    WORD m_tag = 0xFFFF;
    WORD m_language = 0;
    std::vector<BYTE> m_data;
    property::ParameterT<FileType> m_fileType;
    DWORD m_payloadOffset = 0;
    DWORD m_loadError = ERROR_INVALID_DATA;
    QsVersionInfo m_productVersion;
    QsVersionInfo m_componentVersion;
};
