#pragma once
// The running object table, in process: objects registered under class monikers, found again by
// them and revoked by cookie. What the shell asks of an AutoPlay handler comes with it. Tests can
// make the table unavailable.

#include "platform/desktop/Com.h"
#include "platform/desktop/Guid.h"

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3);
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;

inline constexpr GUID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IQueryCancelAutoPlay{
    0xDDEFE873, 0x6997, 0x4E68, {0xBE, 0x26, 0x39, 0xB6, 0x33, 0xAD, 0xBE, 0x12}};

struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// A class moniker: it names a class id.
struct IMoniker : IUnknown {
    virtual const GUID& ClassId() const = 0;

protected:
    ~IMoniker() = default;
};

struct IRunningObjectTable : IUnknown {
    virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
    virtual HRESULT Revoke(DWORD cookie) = 0;
    // The object registered under the moniker's class id (with a reference for the caller).
    virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;

protected:
    ~IRunningObjectTable() = default;
};

struct IQueryCancelAutoPlay : IUnknown {
    // S_FALSE cancels AutoPlay for the content, S_OK lets it run.
    virtual HRESULT AllowAutoPlay(LPCWSTR path, DWORD contentType, LPCWSTR label, DWORD serialNumber) = 0;

protected:
    ~IQueryCancelAutoPlay() = default;
};

HRESULT CreateClassMoniker(const GUID& classId, IMoniker** moniker);
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);

namespace platform::desktop {

// For the life of the scope GetRunningObjectTable fails (MK_E_UNAVAILABLE).
class NoRunningObjectTableScope {
public:
    NoRunningObjectTableScope();
    ~NoRunningObjectTableScope();
    NoRunningObjectTableScope(const NoRunningObjectTableScope&) = delete;
    NoRunningObjectTableScope& operator=(const NoRunningObjectTableScope&) = delete;
};

}  // namespace platform::desktop
