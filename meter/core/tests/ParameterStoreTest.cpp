/*
 * Runs the parameter store against a simulated board whose EEPROM starts out as all 0xFF. A
 * typical test pokes raw bytes, calls registerParameters to load and validate them, and reads the
 * results by id. Reads are served from memory, so bytes changed behind the store show only after
 * the next registerParameters. Writes change the memory value at once, and reach the EEPROM only
 * when asked to persist and when the parameter has a cell there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <vector>

#include "board/BoardState.h"
#include "meter/core/ParameterStore.h"
#include "meter/core/ParameterTable.h"
#include "testsupport/TempDir.h"

namespace {

// The helpers go straight to the board's EEPROM, past the store, so stored bytes are set up and
// checked independently of the code under test. They are public because the case tables call them
// through a ParameterStoreTest reference, which protected access would not allow from a derived
// test.
class ParameterStoreTest : public testing::Test {
public:
    void poke(int address, std::vector<BYTE> bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            m_board.writeEeprom(static_cast<DWORD>(address + static_cast<int>(i)), bytes[i]);
        }
    }
    // Low byte first, as the store reads it: 1000 is 0x03E8 and goes in as E8 03.
    void pokeWord(int address, WORD value) { poke(address, {BYTE(value), BYTE(value >> 8)}); }
    void pokeDword(int address, DWORD value) {
        poke(address, {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)});
    }
    void pokeDouble(int address, double value) {
        // Takes the eight bytes in memory order, which on a little-endian machine puts the sign
        // and exponent last.
        auto bytes = std::bit_cast<std::array<BYTE, 8>>(value);
        poke(address, std::vector<BYTE>(bytes.begin(), bytes.end()));
    }
    std::vector<BYTE> peek(int address, int count) const {
        std::vector<BYTE> bytes;
        for (int i = 0; i < count; ++i) {
            bytes.push_back(m_board.readEeprom(static_cast<DWORD>(address + i)));
        }
        return bytes;
    }
    std::vector<BYTE> wholeEeprom() const { return peek(0, EEPROM_SIZE); }

protected:
    // Declared before the board, which is built on its path, so the folder also outlives the
    // board.
    testsupport::TempDir m_dir;
    board::BoardState m_board{m_dir.path()};
};

TEST_F(ParameterStoreTest, BlankEepromYieldsEveryDefault) {
    ParameterStore::registerParameters();
    struct Row {
        int id;
        int value;
    };
    // A blank cell reads as all ones. Ids 3 and 27 keep that as 65535; the other rows expect
    // something else, a default or a derived value.
    const Row integers[] = {
        {0, 0},   {1, 0},   {3, 65535},  {4, 1},   {5, 1},      {7, 0},  {8, 115200},
        {9, 120}, {10, 0},  {11, 0},     {12, 5},  {14, 0},     {15, 0}, {16, 30},
        {17, 60}, {18, 90}, {19, 0},     {23, 0},  {27, 65535}, {28, 0}, {29, 1},
        {30, 1},  {31, 0},  {32, 10000}, {33, 60}, {34, 1},
    };
    for (const Row& row : integers) {
        // The reader's default, -12345, is in no row, so a parameter that was never loaded cannot
        // pass by accident.
        EXPECT_EQ(ParameterStore::getInt(row.id, -12345), row.value) << "id " << row.id;
    }
    // Eight 0xFF bytes are a NaN when read as a double. These ids hand it on, while 35 and 36
    // below turn it into 0. The default 7.0 would show if nothing had been loaded.
    for (int id : {20, 21, 22, 24, 25, 26}) {
        EXPECT_TRUE(std::isnan(ParameterStore::getDouble(id, 7.0))) << "id " << id;
    }
    for (int id : {35, 36}) {
        EXPECT_EQ(ParameterStore::getDouble(id, 7.0), 0.0) << "id " << id;
    }
    EXPECT_EQ(ParameterStore::getString(ParameterId::instrumentName, L"?"), L"Invalid");
    // Held in memory only, and never cached by a load: the reader's default.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::mainMenuSelection, 77), 77);
    // Ids that are not registered at all.
    EXPECT_EQ(ParameterStore::getInt(6, 5), 5);
    // Id 0 does hold a value, but an integer one; asked for as a string it gives the reader's
    // default.
    EXPECT_EQ(ParameterStore::getString(0, L"none"), L"none");
    // Valid reading levels are not rewritten.
    EXPECT_EQ(wholeEeprom(), std::vector<BYTE>(EEPROM_SIZE, 0xFF));
}

TEST_F(ParameterStoreTest, StoredValuesAreValidatedOnLoad) {
    struct Case {
        const char* what;
        std::function<void(ParameterStoreTest&)> store;
        int id;
        int loaded;
    };
    // Several rows sit on both sides of a limit: serial 4999 is refused and 5000 kept, group size
    // 1000 is kept and 1001 refused. A refused value is replaced by the parameter's default, not
    // moved to the nearest limit, so 1001 loads as 0 and not as 1000. Other parameters accept only
    // certain values: baud 57600 stays, 9600 becomes 115200.
    const std::vector<Case> cases = {
        {"serial below range", [](auto& t) { t.pokeDword(0, 4999); }, 0, 0},
        {"serial in range", [](auto& t) { t.pokeDword(0, 5000); }, 0, 5000},
        {"sibling model", [](auto& t) { t.pokeWord(8, 3); }, 1, 3},
        {"baud 9600", [](auto& t) { t.pokeDword(48, 9600); }, 8, 115200},
        {"baud 57600", [](auto& t) { t.pokeDword(48, 57600); }, 8, 57600},
        {"backlight 240", [](auto& t) { t.pokeWord(52, 240); }, 9, 240},
        {"backlight 100", [](auto& t) { t.pokeWord(52, 100); }, 9, 120},
        {"language 7", [](auto& t) { t.pokeWord(58, 7); }, 10, 0},
        {"language 2", [](auto& t) { t.pokeWord(58, 2); }, 10, 2},
        {"pulse chart screen", [](auto& t) { t.pokeWord(54, 9); }, 11, 9},
        {"screen 5", [](auto& t) { t.pokeWord(54, 5); }, 11, 0},
        {"stability screen", [](auto& t) { t.pokeWord(120, 6); }, 12, 6},
        {"position screen 7", [](auto& t) { t.pokeWord(120, 7); }, 12, 5},
        {"pcb 99", [](auto& t) { t.pokeWord(4, 99); }, 7, 99},
        {"group size 1000", [](auto& t) { t.pokeWord(128, 1000); }, 31, 1000},
        {"group size 1001", [](auto& t) { t.pokeWord(128, 1001); }, 31, 0},
        {"point count 0", [](auto& t) { t.pokeDword(130, 0); }, 32, 10000},
        {"duration 1800000", [](auto& t) { t.pokeDword(134, 1800000); }, 33, 1800000},
        {"stop mode 3", [](auto& t) { t.pokeWord(122, 3); }, 28, 0},
        {"sampling 0", [](auto& t) { t.pokeWord(124, 0); }, 29, 1},
    };
    for (const Case& c : cases) {
        // Back to blank before each case, so that no bytes of an earlier one take part in the
        // load.
        for (DWORD a = 0; a < EEPROM_SIZE; ++a) {
            m_board.writeEeprom(a, 0xFF);
        }
        c.store(*this);
        ParameterStore::registerParameters();
        EXPECT_EQ(ParameterStore::getInt(c.id, -1), c.loaded) << c.what;
    }
}

TEST_F(ParameterStoreTest, AValidatorLeavesTheEepromAlone) {
    pokeDword(48, 9600);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::baudRate, 0), 115200);
    // 9600 is 0x2580, still there low byte first: the replacement by 115200 lives in memory only.
    EXPECT_EQ(peek(48, 4), (std::vector<BYTE>{0x80, 0x25, 0x00, 0x00}));
}

TEST_F(ParameterStoreTest, FloatingPointRulesOnLoad) {
    struct Case {
        int id;
        int address;
        double stored;
        double loaded;
    };
    // For 35 and 36 a magnitude that is too small or too large loads as 0, whatever its sign,
    // while -5 and 2.5e12 are kept. For 24 and 26 a value out of range falls back to 1.0 instead:
    // 0.05 is too low and 200 too high, but 0.1 is still accepted.
    const Case cases[] = {
        {35, 146, 1e-20, 0},       {35, 146, -5, -5},  {36, 154, 1e13, 0},     {36, 154, -1e13, 0},
        {36, 154, 2.5e12, 2.5e12}, {35, 146, 0, 0},    {24, 86, 0.05, 1.0},    {25, 94, 50, 50},
        {26, 102, 200, 1.0},       {24, 86, 0.1, 0.1}, {20, 60, -3.25, -3.25},
    };
    for (const Case& c : cases) {
        // No wipe is needed between cases, because each writes the cell of the very id it reads
        // back.
        pokeDouble(c.address, c.stored);
        ParameterStore::registerParameters();
        EXPECT_EQ(ParameterStore::getDouble(c.id, 99), c.loaded) << c.id << " " << c.stored;
    }
    // NaN compares false with any limit, so a plain range comparison could let it through; it has
    // to load as 0.
    pokeDouble(146, std::nan(""));
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getDouble(35, 99), 0.0);
}

TEST_F(ParameterStoreTest, DerivedParameters) {
    struct Case {
        WORD options;
        WORD hardware;
        int flag0;
        int flag1;
        const wchar_t* name;
    };
    // The flags are the two low bits of the options word: 2 is binary 10, so flag 0 is 0 and flag
    // 1 is 1. Hardware 2 and 3 have a name in these rows, while 4 and 0 give "Invalid".
    const Case cases[] = {
        {3, 2, 1, 1, L"Veltrix"},
        {2, 3, 0, 1, L"4082-K"},
        {1, 4, 1, 0, L"Invalid"},
        {0, 0, 0, 0, L"Invalid"},
    };
    for (const Case& c : cases) {
        pokeWord(14, c.options);
        pokeWord(8, c.hardware);
        ParameterStore::registerParameters();
        EXPECT_EQ(ParameterStore::getInt(ParameterId::optionFlag0, -1), c.flag0) << c.options;
        EXPECT_EQ(ParameterStore::getInt(ParameterId::optionFlag1, -1), c.flag1) << c.options;
        EXPECT_EQ(ParameterStore::getString(ParameterId::instrumentName, L""), c.name);
    }
}

TEST_F(ParameterStoreTest, ReadingLevelsOutOfOrderAreRepairedAndRewritten) {
    // The second level, 40, lies below the first, 50. All three are then replaced by the defaults
    // 30, 60 and 90, not just the offending one, and unlike the baud rate above the repair is also
    // written back to the EEPROM.
    pokeWord(112, 50);
    pokeWord(114, 40);
    pokeWord(116, 90);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(16, 0), 30);
    EXPECT_EQ(ParameterStore::getInt(17, 0), 60);
    EXPECT_EQ(ParameterStore::getInt(18, 0), 90);
    EXPECT_EQ(peek(112, 6), (std::vector<BYTE>{30, 0, 60, 0, 90, 0}));
}

TEST_F(ParameterStoreTest, ReadingLevelsInOrderStay) {
    // Levels in order but different from the defaults, so a needless repair would show.
    pokeWord(112, 10);
    pokeWord(114, 20);
    pokeWord(116, 30);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(16, 0), 10);
    EXPECT_EQ(ParameterStore::getInt(17, 0), 20);
    EXPECT_EQ(ParameterStore::getInt(18, 0), 30);
    EXPECT_EQ(peek(112, 6), (std::vector<BYTE>{10, 0, 20, 0, 30, 0}));
}

TEST_F(ParameterStoreTest, PersistedWritesAreByteExact) {
    ParameterStore::registerParameters();
    struct Case {
        const char* what;
        std::function<void()> write;
        int address;
        std::vector<BYTE> bytes;
    };
    // Each row gives the address and the exact bytes, low byte first. A 16-bit cell takes the low
    // word only: 70000 is 0x11170, so 0x1170 is stored as 70 11. The double 1.5 is 0x3FF8 followed
    // by zeros, so its last two bytes are F8 3F. Writing does not validate, which is why 258
    // reaches the language cell unchanged.
    const std::vector<Case> cases = {
        {"32-bit 258", [] { ParameterStore::setInt(0, 258, true); }, 0, {0x02, 0x01, 0x00, 0x00}},
        {"32-bit -1", [] { ParameterStore::setInt(32, -1, true); }, 130, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"32-bit 0x12345678",
         [] { ParameterStore::setInt(33, 0x12345678, true); },
         134,
         {0x78, 0x56, 0x34, 0x12}},
        {"16-bit 70000", [] { ParameterStore::setInt(27, 70000, true); }, 162, {0x70, 0x11}},
        {"16-bit 258", [] { ParameterStore::setInt(10, 258, true); }, 58, {0x02, 0x01}},
        {"double 1.5",
         [] { ParameterStore::setDouble(20, 1.5, true); },
         60,
         {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
    };
    for (const Case& c : cases) {
        // The whole EEPROM is compared, so a write that is too wide is caught: 70000 written as 32
        // bits at 162 would also change bytes 164 and 165.
        auto before = wholeEeprom();
        c.write();
        auto after = wholeEeprom();
        EXPECT_EQ(peek(c.address, static_cast<int>(c.bytes.size())), c.bytes) << c.what;
        // Nothing outside the cell changed.
        std::copy(c.bytes.begin(), c.bytes.end(), before.begin() + c.address);
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST_F(ParameterStoreTest, SixteenBitCellKeepsTheLowWordOnly) {
    ParameterStore::registerParameters();
    ParameterStore::setInt(ParameterId::functionsMeasuringMode, 70000, true);
    // Memory keeps the full int; only the cell was cut. The reload then brings back 70000 - 65536
    // = 4464.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::functionsMeasuringMode, 0), 70000);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::functionsMeasuringMode, 0), 4464);
}

TEST_F(ParameterStoreTest, PersistedValueIsValidatedAtTheNextLoad) {
    ParameterStore::registerParameters();
    ParameterStore::setInt(ParameterId::backlightLevel, 70000, true);
    // Setting a value neither checks nor narrows it, so an impossible level can be read back until
    // the next load applies the rule.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::backlightLevel, 0), 70000);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::backlightLevel, 0), 120);  // 4464 is no level
}

TEST_F(ParameterStoreTest, UnpersistedValuesLastUntilTheNextLoad) {
    ParameterStore::registerParameters();
    ParameterStore::setInt(ParameterId::language, 2, false);
    ParameterStore::setDouble(ParameterId::passFailUpperLimit, 4.5, false);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, 0), 2);
    EXPECT_EQ(ParameterStore::getDouble(ParameterId::passFailUpperLimit, 0), 4.5);
    // Without the persist flag no byte is written, so the reload below finds blank cells and
    // restores the defaults.
    EXPECT_EQ(wholeEeprom(), std::vector<BYTE>(EEPROM_SIZE, 0xFF));
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, 0), 0);
    EXPECT_EQ(ParameterStore::getDouble(ParameterId::passFailUpperLimit, 9), 0.0);
}

TEST_F(ParameterStoreTest, ReloadReadsWhatTheEepromHoldsNow) {
    ParameterStore::registerParameters();
    ParameterStore::setInt(ParameterId::language, 3, true);
    pokeWord(58, 1);  // changed behind the store's back
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, 0), 3);
    ParameterStore::registerParameters();
    EXPECT_EQ(ParameterStore::getInt(ParameterId::language, 0), 1);
}

TEST_F(ParameterStoreTest, MemoryOnlyParameterIsNeverWritten) {
    ParameterStore::registerParameters();
    // Asks for persistence, but this parameter has no cell, so the flag has no effect and the
    // value lives in memory.
    ParameterStore::setInt(ParameterId::mainMenuSelection, 5, true);
    EXPECT_EQ(ParameterStore::getInt(ParameterId::mainMenuSelection, 0), 5);
    EXPECT_EQ(wholeEeprom(), std::vector<BYTE>(EEPROM_SIZE, 0xFF));
    ParameterStore::registerParameters();
    // The reload forgets the 5.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::mainMenuSelection, 0), 0);
}

TEST_F(ParameterStoreTest, FloatPrimitivesUseTheFourBytesOfASingle) {
    // The primitives take addresses, not ids, and need no registered parameters. 1.5f is
    // 0x3FC00000, stored low byte first as 00 00 C0 3F.
    ParameterStore::writeFloat(200, 1.5f);
    EXPECT_EQ(peek(200, 4), (std::vector<BYTE>{0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(ParameterStore::readFloat(200), 1.5f);
    ParameterStore::writeWord(300, 0xBEEF);
    EXPECT_EQ(ParameterStore::readWord(300), 0xBEEF);
    pokeDword(310, 0xCAFEF00D);
    EXPECT_EQ(ParameterStore::readDword(310), 0xCAFEF00Du);
    ParameterStore::writeDouble(320, -2.0);
    EXPECT_EQ(ParameterStore::readDouble(320), -2.0);
}

TEST_F(ParameterStoreTest, GroupSizeOfZeroCountsAsOne) {
    ParameterStore::registerParameters();
    // The parameter itself stays 0; only the effective size turns that into 1.
    EXPECT_EQ(ParameterStore::getInt(ParameterId::logGroupSize, -1), 0);
    EXPECT_EQ(ParameterTable::effectiveLogGroupSize(), 1);
    // Not persisted, so the effective size must follow the value in memory and not the EEPROM.
    ParameterStore::setInt(ParameterId::logGroupSize, 30, false);
    EXPECT_EQ(ParameterTable::effectiveLogGroupSize(), 30);
    EXPECT_EQ(ParameterTable::effectiveGroupSize(0), 1);
    EXPECT_EQ(ParameterTable::effectiveGroupSize(1000), 1000);
}

}  // namespace
