#pragma once
// Names of the head types, indexed by the measurement manager's head type number (0 to 12).
// Constant data: any thread reads it without locking.

inline constexpr const wchar_t* SensorTypeNames[13] = {
    L"Unsupported sensor",   // 0
    L"Sensor disconnected",  // 1
    L"Thermopile",           // 2
    L"Thermopile",           // 3
    L"Thermopile",           // 4
    L"Photodiode",           // 5
    L"Photodiode",           // 6
    L"Photodiode",           // 7
    L"Photodiode",           // 8
    L"Pyroelectric",         // 9
    L"PD Energy",            // 10
    L"Pyroelectric",         // 11
    L"RP",                   // 12
};
