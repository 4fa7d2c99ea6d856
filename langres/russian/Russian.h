#pragma once
// The library's code exports, kept for callers that bind the library by its exported names: a
// class without data, a function and a variable. The meter itself uses only the string table
// (RussianStrings.cpp). Every other symbol of the library is hidden.

#include <cstdint>

#define VXRUSSIAN_API __attribute__((visibility("default")))

class VXRUSSIAN_API CRussian {
public:
    CRussian();
    CRussian& operator=(const CRussian& other);
};

extern "C" {
// 42, always.
VXRUSSIAN_API std::int32_t fnRussian();
// 0 when the library is loaded.
VXRUSSIAN_API extern std::int32_t nRussian;
}
