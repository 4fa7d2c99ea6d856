#pragma once
// Operation types: the keyword of an operation in a profile is its type's name.

namespace ostrel {

enum OperationType {
    opNone = -1,
    opUpdate = 0,
    opCopy = 1,
    opLoad = 2,
    opOtp = 3,
    opUtpUpdate = 4,
    opKtUpdate = 5,
    opInvalid = 6,
    opErase = 7,
    opRegistryScrub = 8,
};

// By type code; reading a profile matches only the first six.
inline constexpr const wchar_t* operationKeywords[] = {
    L"UPDATE",     L"COPY",      L"LOAD",  L"OTP",           L"UTP_UPDATE",
    L"KT_UPDATE",  L"INVALID OPERATION", L"ERASE", L"REGISTRY SCRUB",
};
inline constexpr int matchableOperationTypes = 6;

// The types a port panel runs; every other type is shown and edited but never run.
inline constexpr bool isRunnableOperationType(int type) { return type == opUtpUpdate || type == opKtUpdate; }

}  // namespace ostrel
