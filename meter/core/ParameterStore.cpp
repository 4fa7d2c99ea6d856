/*
 * Keeps instrument parameters in four maps keyed by id and moves them to and from EEPROM bytes. A
 * load copies the parameter table into the cell map, reads the addressed cells into the integer or
 * double map, passes the cached values through their validators and ends with the derived
 * parameters. Getters then look only at the maps, while a persisting setter takes the address and
 * width from the cell map. Until registerParameters has filled that map, a persisting set changes
 * the cache alone.
 */
#include "meter/core/ParameterStore.h"

#include <array>
#include <bit>
#include <cstring>
#include <map>

#include "board/Bsp.h"
#include "meter/core/ParameterTable.h"
#include "platform/kernel/Sync.h"

namespace ParameterStore {

namespace {

// A registry: a map ordered by id and its own re-entrant lock.
template <class Value>
struct Registry {
    CRITICAL_SECTION lock;
    std::map<int, Value> values;
};

struct Registries {
    Registry<int> integers;
    Registry<double> doubles;
    Registry<std::wstring> texts;
    Registry<Cell> cells;
};

// Created on first use and never destroyed: threads may still read parameters while the process
// ends.
Registries& registries() {
    static Registries* instance = new Registries;
    return *instance;
}

// Holds the lock for the enclosing scope, so the early returns in the setters release it too. A
// copy would leave the lock once more than it was entered, hence the deleted copy operations.
class Section {
public:
    explicit Section(CRITICAL_SECTION& section) : m_section(section) {
        EnterCriticalSection(&m_section);
    }
    ~Section() { LeaveCriticalSection(&m_section); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

// The result is copied before the section is left, so a text stays intact even if another thread
// replaces the entry right after. An id that is not cached gives the default and adds no entry.
template <class Value>
Value lookup(Registry<Value>& registry, int id, const Value& defaultValue) {
    Section section(registry.lock);
    auto found = registry.values.find(id);
    return found == registry.values.end() ? defaultValue : found->second;
}

template <std::size_t N>
std::array<BYTE, N> readBytes(int address) {
    std::array<BYTE, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        BSP_ReadEEByte(static_cast<DWORD>(address + static_cast<int>(i)), &bytes[i]);
    }
    return bytes;
}

template <std::size_t N>
void writeBytes(int address, const std::array<BYTE, N>& bytes) {
    for (std::size_t i = 0; i < N; ++i) {
        BSP_WriteEEByte(static_cast<DWORD>(address + static_cast<int>(i)), bytes[i]);
    }
}

// The EEPROM is little-endian, as the board's processor: memory order is byte order.
static_assert(std::endian::native == std::endian::little);

void readCell(Registries& r, const Cell& cell) {
    switch (cell.type) {
        case word16:
            r.integers.values[cell.id] = readWord(cell.address);
            break;
        case word32:
            // The bits are kept and only the sign reading changes: four bytes of 0xFF become -1.
            r.integers.values[cell.id] = static_cast<int>(readDword(cell.address));
            break;
        case float32:
            r.doubles.values[cell.id] = readFloat(cell.address);
            break;
        case double64:
            r.doubles.values[cell.id] = readDouble(cell.address);
            break;
        case none:
            break;
    }
}

// Uses find, not operator[], so that a memory-only parameter stays absent after the validation and
// its getter still answers with the caller's default.
template <class Value, class Function>
void replaceCached(std::map<int, Value>& values, int id, Function validate) {
    auto found = values.find(id);
    if (found != values.end()) {
        found->second = validate(found->second);
    }
}

void validate(Registries& r, const Cell& cell) {
    if (auto* function = std::get_if<DoubleValidator>(&cell.validator)) {
        replaceCached(r.doubles.values, cell.id, *function);
    } else if (auto* function = std::get_if<IntValidator>(&cell.validator)) {
        replaceCached(r.integers.values, cell.id, *function);
    } else if (auto* range = std::get_if<RangeValidator>(&cell.validator)) {
        replaceCached(r.integers.values, cell.id, *range);
    }
}

// The cell of `id`, when it has an EEPROM address. Called with the cell registry's lock held.
const Cell* eepromCell(Registries& r, int id) {
    auto found = r.cells.values.find(id);
    return found != r.cells.values.end() && found->second.address >= 0 ? &found->second : nullptr;
}

}  // namespace

int getInt(int id, int defaultValue) {
    return lookup(registries().integers, id, defaultValue);
}

double getDouble(int id, double defaultValue) {
    return lookup(registries().doubles, id, defaultValue);
}

std::wstring getString(int id, const std::wstring& defaultValue) {
    return lookup(registries().texts, id, defaultValue);
}

// Searches the constant table rather than the registries, so it takes no lock and leaves the cache
// as it is. For the baud rate, 9600 gives 115200.
int validInt(int id, int value) {
    for (const Cell& cell : ParameterTable::cells()) {
        if (cell.id != id) {
            continue;
        }
        if (auto* function = std::get_if<IntValidator>(&cell.validator)) {
            return (*function)(value);
        }
        if (auto* range = std::get_if<RangeValidator>(&cell.validator)) {
            return (*range)(value);
        }
    }
    return value;
}

void setInt(int id, int value, bool persist) {
    Registries& r = registries();
    Section values(r.integers.lock);
    Section cells(r.cells.lock);
    r.integers.values[id] = value;
    // The pointer leads into the cell map, so the cell lock must stay held until the write is
    // done; a load clears that map.
    const Cell* cell = persist ? eepromCell(r, id) : nullptr;
    if (cell == nullptr) {
        return;
    }
    // The value is split as unsigned bits: in a word32 cell, -2 is written as 0xFFFE, then 0xFFFF.
    // A word16 cell takes just the low half, so a stored -1 is read back as 65535.
    auto bits = static_cast<DWORD>(value);
    if (cell->type == word16) {
        writeWord(cell->address, static_cast<WORD>(bits));
    } else if (cell->type == word32) {
        writeWord(cell->address, static_cast<WORD>(bits));
        writeWord(cell->address + 2, static_cast<WORD>(bits >> 16));
    }
}

void setDouble(int id, double value, bool persist) {
    Registries& r = registries();
    Section values(r.doubles.lock);
    Section cells(r.cells.lock);
    r.doubles.values[id] = value;
    const Cell* cell = persist ? eepromCell(r, id) : nullptr;
    if (cell == nullptr) {
        return;
    }
    if (cell->type == float32) {
        // The cache keeps the full double while the cell gets the nearest single, so 0.1 comes
        // back as about 0.100000001 after the next load.
        writeFloat(cell->address, static_cast<float>(value));
    } else if (cell->type == double64) {
        writeDouble(cell->address, value);
    }
}

void setString(int id, const std::wstring& value) {
    Registries& r = registries();
    Section texts(r.texts.lock);
    r.texts.values[id] = value;
}

void registerParameters() {
    Registries& r = registries();
    Section integers(r.integers.lock);
    Section cells(r.cells.lock);
    Section texts(r.texts.lock);
    Section doubles(r.doubles.lock);

    r.integers.values.clear();
    r.doubles.values.clear();
    r.texts.values.clear();
    r.cells.values.clear();
    for (const Cell& cell : ParameterTable::cells()) {
        r.cells.values.insert_or_assign(cell.id, cell);
    }
    for (const auto& [id, cell] : r.cells.values) {
        if (cell.address >= 0) {
            readCell(r, cell);
        }
        validate(r, cell);
    }
    // Must come last: it works from validated values, and its persisted repair needs the cell map
    // to find the addresses. Its getters and setters enter locks this thread already holds, which
    // is why those must be re-entrant.
    ParameterTable::deriveParameters();
}

WORD readWord(int address) {
    // The first byte is the low one: 0x34 followed by 0x12 gives 0x1234.
    auto bytes = readBytes<2>(address);
    return static_cast<WORD>(bytes[0] | (bytes[1] << 8));
}

void writeWord(int address, WORD value) {
    writeBytes<2>(address, {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)});
}

DWORD readDword(int address) {
    return static_cast<DWORD>(readWord(address)) |
           (static_cast<DWORD>(readWord(address + 2)) << 16);
}

float readFloat(int address) {
    return std::bit_cast<float>(readBytes<4>(address));
}

void writeFloat(int address, float value) {
    writeBytes(address, std::bit_cast<std::array<BYTE, 4>>(value));
}

double readDouble(int address) {
    return std::bit_cast<double>(readBytes<8>(address));
}

void writeDouble(int address, double value) {
    writeBytes(address, std::bit_cast<std::array<BYTE, 8>>(value));
}

}  // namespace ParameterStore
