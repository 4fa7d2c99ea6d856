#pragma once
// The meter's persistent instrument parameters. Every parameter has a small integer id; its value
// lives in a process-wide cache, and most parameters also have a cell in the board EEPROM, read
// when the store is loaded and written only when a caller asks for it (the persist flag). The
// parameter table itself is ParameterTable.h.
//
// Any thread may call the getters and setters. Each of the four registries (integers, doubles,
// texts, cells) has its own re-entrant lock: a getter takes only its registry's lock; a setter
// takes its value registry's lock, then the cell registry's; the load takes all four (integer,
// cell, text, double), so a thread that holds them may still call the getters and setters.

#include <string>
#include <variant>

#include "platform/kernel/WinTypes.h"

namespace ParameterStore {

enum CellType {
    none = 0,      // no EEPROM cell
    word16 = 1,    // 2 bytes, low byte first; read as 0 to 65535; integer cache
    word32 = 2,    // two 16-bit words, low word first; integer cache
    float32 = 3,   // an IEEE single, least significant byte first; double cache
    double64 = 4,  // an IEEE double, least significant byte first; double cache
};

// A validator returns its argument when that is acceptable and a replacement otherwise. Validators
// run only when the store is loaded.
using IntValidator = int (*)(int);
using DoubleValidator = double (*)(double);
struct RangeValidator {
    int low;
    int high;
    int fallback;
    int operator()(int value) const { return value >= low && value <= high ? value : fallback; }
};
using Validator = std::variant<std::monostate, IntValidator, RangeValidator, DoubleValidator>;

struct Cell {
    int id;
    int address;  // EEPROM byte address of the first byte; -1: held in memory only
    CellType type;
    Validator validator;
};

int getInt(int id, int defaultValue);
double getDouble(int id, double defaultValue);
std::wstring getString(int id, const std::wstring& defaultValue);

// What the next load would make of `value` for the integer parameter `id`: its validator's
// answer, or the value itself for a parameter without one.
int validInt(int id, int value);

// Setters store in the cache; with `persist`, they also write the parameter's EEPROM cell (none
// for a parameter held in memory only). Nothing is validated until the next load.
void setInt(int id, int value, bool persist);
void setDouble(int id, double value, bool persist);
// Texts have no EEPROM encoding; only the load's derived step sets one.
void setString(int id, const std::wstring& value);

// (Re)builds every registry from the parameter table and the EEPROM, validates what it read and
// derives the computed parameters. The program calls it once at start-up, after the board exists
// and before any other thread starts, and again when the host asks for an application restart.
// Values that were set without persisting are lost.
void registerParameters();

// EEPROM primitives: one BSP_ReadEEByte / BSP_WriteEEByte per byte, at increasing addresses,
// results unchecked (writes are not read back).
WORD readWord(int address);
void writeWord(int address, WORD value);
DWORD readDword(int address);
float readFloat(int address);
void writeFloat(int address, float value);
double readDouble(int address);
void writeDouble(int address, double value);

}  // namespace ParameterStore
