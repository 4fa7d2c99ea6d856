/*
 * Checks the header text that buildLogHeader makes from a LogHeaderFacts. The fixture fills in a
 * plain power measurement without any functions; each test changes a few facts and looks for the
 * lines that must appear, move or vanish. One test compares the whole header, the others compare
 * only the part they change, so a change in the common lines shows up in one place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "meter/core/StringManager.h"
#include "meter/log/LogHeader.h"
#include "meter/resources/ProgramResources.h"
#include "platform/kernel/Modules.h"

namespace {

// NaN marks a number that is not set: offset, scale factor, normalize reference and pulse
// frequency then get no line.
constexpr double noValue = std::numeric_limits<double>::quiet_NaN();

class LogHeaderTest : public testing::Test {
protected:
    void SetUp() override {
        // The resources are registered before StringManager is initialised on the module, and both
        // come before any header is built.
        registerProgramResources();
        StringManager::init(GetModuleHandleW(nullptr));
        // The third member of SYSTEMTIME is the day of the week, so this reads 5 March 2013, a
        // Tuesday, at 14:07:09.
        m_facts.logged = SYSTEMTIME{2013, 3, 2, 5, 14, 7, 9, 0};
        m_facts.notes = L"Veltrix log file.";
        m_facts.instrumentName = L"Veltrix";
        m_facts.hardwareType = 2;
        m_facts.instrumentSerialNumber = L"1234";
        m_facts.headType = 2;
        m_facts.headName = L"Thermo 3W";
        m_facts.headSerialNumber = L"AB12";
        m_facts.units = L"W";
        m_facts.measuringMode = 2;
        // The pairs keep their order in the header; here the ids 10078 and 10050 come out as Range
        // and Laser.
        m_facts.settings = {{10078, L"3W"}, {10050, L"1064"}};
        m_facts.offset = noValue;
        m_facts.scaleFactor = noValue;
        m_facts.normalizeReference = noValue;
    }

    LogHeaderFacts m_facts;
};

// The codes of the fixture appear as words: head type 2 as Thermopile, hardware type 2 as VX,
// measuring mode 2 as Power. The note is filled with blanks to 60 characters.
TEST_F(LogHeaderTest, PowerHeadWithoutFunctions) {
    EXPECT_EQ(buildLogHeader(m_facts),
              L";PC Software:Orlande compatible log file\r\n"
              L"! ******* Warning: Do not modify this file. Changes may prevent   ********\r\n"
              L"! ******* the Orlande Log reader from opening the file correctly. ********\r\n"
              L";Logged:05/03/2013 at 14:07:09\r\n"
              L";File Version:5\r\n"
              L";Graph Mode:Split\r\n"
              L";Notes:Veltrix log file.                                           \r\n"
              L"\r\n"
              L";Channel A:Veltrix Thermopile Thermo 3W (s/n:AB12) VX (s/n:1234)\r\n"
              L"\r\n"
              L"\r\n"
              L";Channel A:Details\r\n"
              L";Name:Thermo 3W\r\n"
              L";Units:W\r\n"
              L";Settings:Measuring:Power\r\n"
              L";Settings:Range:3W\r\n"
              L";Settings:Laser:1064\r\n"
              L"\r\n");
}

// The search text spans all function lines and the blank line after them, so it fixes their order
// and allows nothing in between. Offset and reference are written with unit and prefix, 0.0015 as
// 1.500mW, while the scale factor is a bare number.
TEST_F(LogHeaderTest, FunctionLinesInOrder) {
    m_facts.averageOption = L"1s";
    m_facts.offset = 0.0015;
    m_facts.dbmRange = true;
    m_facts.scaleFactor = 2.5;
    m_facts.normalizeReference = 0.25;
    m_facts.density = Density::Rectangle{2.5, 10.0};
    const std::wstring header = buildLogHeader(m_facts);
    EXPECT_NE(header.find(L";Settings:Laser:1064\r\n"
                          L";Functions:Average:1s\r\n"
                          L";Functions:Offset:1.500mW\r\n"
                          L";Functions:dBm:on\r\n"
                          L";Functions:Scale factor:2.500e+00\r\n"
                          L";Functions:Normalize:250.0mW\r\n"
                          L";Functions:Density:2.5mm x 10mm\r\n"
                          L"\r\n"),
              std::wstring::npos)
        << header;
    m_facts.density = Density::Circle{3.0};
    EXPECT_NE(buildLogHeader(m_facts).find(L";Functions:Density:3mm\r\n"), std::wstring::npos);
}

// Modes 14 and 16 add their own line after the settings, not next to the Measuring line. Mode 4
// has no word here, yet its line is still written with an empty value.
TEST_F(LogHeaderTest, ModeLines) {
    struct Case {
        int mode;
        const wchar_t* part;
    };
    const Case cases[] = {
        {3, L";Settings:Measuring:Energy\r\n"},
        {5, L";Settings:Measuring:Track\r\n"},
        {14, L";Settings:Measuring:Pulsed Power\r\n;Settings:Range:3W\r\n;Settings:Laser:1064\r\n"
             L";Settings:Pulse Width:1.5Seconds\r\n"},
        {16, L";Settings:Measuring:LowFrqPwr\r\n;Settings:Range:3W\r\n;Settings:Laser:1064\r\n"
             L";Settings:Pulse Freq:250.000Hz\r\n"},
        {4, L";Settings:Measuring:\r\n"},
    };
    m_facts.pfpPulseLength = 1.5;
    m_facts.lowFreqPowerFrequency = 250.0;
    for (const Case& c : cases) {
        m_facts.measuringMode = c.mode;
        EXPECT_NE(buildLogHeader(m_facts).find(c.part), std::wstring::npos) << c.mode;
    }
    m_facts.measuringMode = 16;
    m_facts.lowFreqPowerFrequency = noValue;  // no cycle reported: no line
    EXPECT_EQ(buildLogHeader(m_facts).find(L"Pulse Freq"), std::wstring::npos);
}

TEST_F(LogHeaderTest, PositionLinesInTrackMode) {
    m_facts.measuringMode = 5;
    m_facts.positionDistances = {4.0, 3.5};
    m_facts.sizeChannel = true;
    const std::wstring header = buildLogHeader(m_facts);
    // Comparing from the Laser line to the end also proves that nothing follows the subchannel
    // lines. The largest size, 7.0mm, is twice the smaller distance of 3.5mm.
    EXPECT_EQ(header.substr(header.find(L";Settings:Laser")),
              L";Settings:Laser:1064\r\n"
              L"\r\n"
              L";Ravelin:Max x:4.0mm\r\n"
              L";Ravelin:Max y:3.5mm\r\n"
              L";Ravelin:Max size:7.0mm\r\n"
              L";Subchannel X:\r\n"
              L";Subchannel Y:\r\n"
              L";Subchannel Size:\r\n");
    m_facts.sizeChannel = false;
    // "ize" matches both "Max size" and "Subchannel Size" whatever the case of the s. It would
    // also match a Normalize line, so this check relies on the reference being unset.
    EXPECT_EQ(buildLogHeader(m_facts).find(L"ize"), std::wstring::npos);
}

TEST_F(LogHeaderTest, NotesAreSixtyCharacters) {
    m_facts.notes = std::wstring(60, L'n');
    EXPECT_NE(buildLogHeader(m_facts).find(L";Notes:" + std::wstring(60, L'n') + L"\r\n"),
              std::wstring::npos);
    // The 61st character is dropped. As the search text includes the CR LF right after sixty, a
    // longer line would not match.
    m_facts.notes = std::wstring(61, L'n');
    EXPECT_NE(buildLogHeader(m_facts).find(L";Notes:" + std::wstring(60, L'n') + L"\r\n"),
              std::wstring::npos);
}

TEST_F(LogHeaderTest, MicroSignsBecomeU) {
    // The micro sign in the unit must come out as a plain u, giving uJ. Hardware type 3 is checked
    // along the way and appears as KD.
    m_facts.units = L"\u00B5J";
    m_facts.hardwareType = 3;
    const std::wstring header = buildLogHeader(m_facts);
    EXPECT_NE(header.find(L";Units:uJ\r\n"), std::wstring::npos);
    EXPECT_NE(header.find(L") KD (s/n:1234)"), std::wstring::npos);
}

}  // namespace
