/*
 * Checks how literals in a script become typed values: colours, fonts, strings, numbers, bools,
 * text alignments and references. Tests on the fixture wrap one JSON value in a small document,
 * pass the reference to a parse function with the shared context and compare the result and, for
 * faulty input, the debug output. Faults are not treated alike: some types throw ScriptError,
 * others fall back to a default. The final test needs no document and checks the conversion from
 * double to int.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace {

using platform::kernel::DebugCapture;
using Ui::ScriptError;
using Ui::ScriptRef;
namespace ScriptTypes = Ui::ScriptTypes;

// Parses `json` (one value) with `parse` and returns its result and the debug output.
class LiteralTest : public testing::Test {
protected:
    // The value becomes the member Value of an object, which is why ":Value" stands in the
    // expected messages. The document is kept until the fixture goes, so a reference returned
    // earlier stays usable after further calls.
    ScriptRef literal(const std::string& json) {
        m_documents.push_back(std::make_unique<scripttest::TestDocument>("{\"Value\": " + json + "}"));
        return (*m_documents.back())[L"Value"];
    }

    scripttest::RecordingUiServices services;
    // Holds the address of services, so it is declared after it: members are built in this order
    // and destroyed in reverse.
    Ui::ScriptContext context{&services};

private:
    std::vector<std::unique_ptr<scripttest::TestDocument>> m_documents;
};

TEST_F(LiteralTest, Colors) {
    struct Case {
        std::string json;
        DWORD expected;
    };
    // In the object form R lands in the low byte, G in the next and B in the third. Each channel
    // is cut to a whole number and then to 8 bits: 300 - 256 = 44, which is 0x2C, and 160.9 gives
    // 160, which is 0xA0. A leaves no trace in the result.
    const std::vector<Case> cases = {
        {R"({"R": 255, "G": 0, "B": 0})", 0x0000FF},
        {R"({"R": 300, "G": 0, "B": 0})", 0x00002C},
        {R"({"R": 0, "G": 160.9, "B": 0})", 0x00A000},
        {R"({"R": 1, "G": 2, "B": 3, "A": 4})", 0x030201},
        {"16711680", 0xFF0000},
        {"255.9", 255},
        {"-1", 0xFFFFFFFF},
        {"1e300", 0},  // beyond any integer: 0 rather than an undefined conversion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A bare number is taken as the whole colour: 16711680 is 0xFF0000, 255.9 loses its
        // fraction, and -1 wraps to all 32 bits set.
        EXPECT_EQ(ScriptTypes::parseColor(literal(c.json), context), c.expected);
    }
    // The inputs lack a channel, have a channel that is a string, or are a colour name. The
    // message names the colour as a whole and not the channel at fault.
    for (const char* bad : {R"({"R": 255, "G": 0})", R"({"R": "255", "G": 0, "B": 0})", R"("red")"}) {
        SCOPED_TRACE(bad);
        DebugCapture capture;
        EXPECT_THROW(ScriptTypes::parseColor(literal(bad), context), ScriptError);
        EXPECT_EQ(capture.text(), L"UiScript: Element ':Value' not present or wrong type\r\n"
                                  L"ScriptError: Element not present or wrong type\r\n");
    }
}

TEST_F(LiteralTest, Fonts) {
    struct Case {
        std::string json;
        LONG height;
        LONG weight;
        std::wstring face;
        std::wstring message;
    };
    // 31 characters are the most that fit, as lfFaceName has room for 32 with the terminating
    // null. A longer name is refused whole, not shortened, and the default face stays.
    const std::string name31(31, 'N');
    const std::string name32(32, 'N');
    // Each field falls back on its own, so one bad field leaves the others as read. The height is
    // truncated and its sign turned: 20.7 gives -20 and -3 gives 3. A value of the wrong type is
    // passed over in silence, whereas an unknown weight word, which "normal" is because case
    // counts, and a name that is too long leave a message.
    const std::vector<Case> cases = {
        {"{}", -12, 700, L"Arial", L""},
        {"12", -12, 700, L"Arial", L""},
        {R"({"Height": 20.7})", -20, 700, L"Arial", L""},
        {R"({"Height": -3})", 3, 700, L"Arial", L""},
        {R"({"Height": "20"})", -12, 700, L"Arial", L""},
        {R"({"Weight": "Normal"})", -12, 400, L"Arial", L""},
        {R"({"Weight": "Bold"})", -12, 700, L"Arial", L""},
        {R"({"Weight": "normal"})", -12, 700, L"Arial", L"UiScript: Font 'Weight' ('normal') invalid\r\n"},
        {R"({"Weight": 400})", -12, 700, L"Arial", L""},
        {R"({"Name": "Tahoma"})", -12, 700, L"Tahoma", L""},
        {"{\"Name\": \"" + name31 + "\"}", -12, 700, std::wstring(31, L'N'), L""},
        {"{\"Name\": \"" + name32 + "\"}", -12, 700, L"Arial",
         L"UiScript: Font 'Name' ('" + std::wstring(32, L'N') + L"') too long\r\n"},
        {R"({"Name": "Verdana", "Weight": "Normal", "Height": 14})", -14, 400, L"Verdana", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        DebugCapture capture;
        const LOGFONTW font = ScriptTypes::parseFont(literal(c.json), context);
        EXPECT_EQ(font.lfHeight, c.height);
        EXPECT_EQ(font.lfWeight, c.weight);
        EXPECT_EQ(std::wstring(font.lfFaceName), c.face);
        // The character set, the pitch and family, and the width do not depend on the literal, so
        // the same values hold for all cases.
        EXPECT_EQ(font.lfCharSet, 1);
        EXPECT_EQ(font.lfPitchAndFamily, 0x20);
        EXPECT_EQ(font.lfWidth, 0);
        EXPECT_EQ(capture.text(), c.message);
    }
    // A reference made without a document gives the same defaults as an empty object.
    const LOGFONTW absent = ScriptTypes::readFont(ScriptRef());
    EXPECT_EQ(absent.lfHeight, -12);
    EXPECT_EQ(std::wstring(absent.lfFaceName), L"Arial");
}

TEST_F(LiteralTest, Strings) {
    EXPECT_EQ(ScriptTypes::parseString(literal(R"("Back")"), context), Ui::UiString(L"Back"));
    // Digits in quotes stay text. An id has to be asked for with a 'String member holding a
    // number.
    EXPECT_EQ(ScriptTypes::parseString(literal(R"("10047")"), context), Ui::UiString(L"10047"));
    EXPECT_EQ(ScriptTypes::parseString(literal(R"({"'String": 10047})"), context), Ui::UiString::fromStringId(10047));
    EXPECT_EQ(ScriptTypes::parseString(literal(R"({"'String": 12.9})"), context).stringId(), 12);
    // A bare number or bool is treated like an object that lacks 'String, so all three messages
    // name that member and not the value itself.
    for (const char* bad : {R"({"'String": "12"})", "12", "true"}) {
        SCOPED_TRACE(bad);
        DebugCapture capture;
        EXPECT_THROW(ScriptTypes::parseString(literal(bad), context), ScriptError);
        EXPECT_EQ(capture.text(), L"UiScript: Element ':Value:'String' not present or wrong type\r\n"
                                  L"ScriptError: Element not present or wrong type\r\n");
    }
}

TEST_F(LiteralTest, Numbers) {
    EXPECT_EQ(ScriptTypes::parseNumber(literal("12.5"), context), 12.5);
    // Nothing is converted: neither quoted digits nor an array of one number count as a number.
    // The caller gets 0 and one debug line, and no exception.
    for (const char* bad : {R"("12.5")", "true", "[1]", "null"}) {
        SCOPED_TRACE(bad);
        DebugCapture capture;
        EXPECT_EQ(ScriptTypes::parseNumber(literal(bad), context), 0.0);
        EXPECT_EQ(capture.text(), L"UiScript: Not a number\r\n");
    }
}

TEST_F(LiteralTest, Bools) {
    EXPECT_TRUE(ScriptTypes::parseBool(literal("true"), context));
    EXPECT_FALSE(ScriptTypes::parseBool(literal("false"), context));
    for (const char* bad : {"1", R"("true")", "null"}) {
        SCOPED_TRACE(bad);
        DebugCapture capture;
        EXPECT_THROW(ScriptTypes::parseBool(literal(bad), context), ScriptError);
        EXPECT_TRUE(capture.contains(L"UiScript: Element ':Value' not present or wrong type\r\n"));
    }
}

TEST_F(LiteralTest, TextAlignments) {
    EXPECT_EQ(ScriptTypes::parseTextAlignment(literal(R"("Left")"), context), 0u);
    EXPECT_EQ(ScriptTypes::parseTextAlignment(literal(R"("Center")"), context), 1u);
    EXPECT_EQ(ScriptTypes::parseTextAlignment(literal(R"("Right")"), context), 2u);
    // Case counts here too, and an unknown word gives 0, the same result as "Left", so the debug
    // line is the only sign of it.
    for (const char* other : {R"("center")", R"("Middle")", R"("")"}) {
        SCOPED_TRACE(other);
        DebugCapture capture;
        EXPECT_EQ(ScriptTypes::parseTextAlignment(literal(other), context), 0u);
        EXPECT_EQ(capture.text(), L"UiScript: Not a text alignment option.\r\n");
    }
    // An unknown word is forgiven, but a value that is no string at all throws.
    EXPECT_THROW(ScriptTypes::parseTextAlignment(literal("1"), context), ScriptError);
}

TEST_F(LiteralTest, ScriptValuesAreReferencesToThemselves) {
    const ScriptRef value = literal(R"({"Any": [1]})");
    const ScriptRef parsed = ScriptTypes::parseScriptRef(value, context);
    EXPECT_EQ(parsed.value(), value.value());
    EXPECT_EQ(parsed.path(), L":Value");
}

TEST(ScriptNumbers, TruncationToIntIsAlwaysDefined) {
    // Truncation goes towards zero, so -2.9 gives -2 where rounding down would give -3.
    EXPECT_EQ(ScriptTypes::truncateToInt(2.9), 2);
    EXPECT_EQ(ScriptTypes::truncateToInt(-2.9), -2);
    EXPECT_EQ(ScriptTypes::truncateToInt(std::nan("")), 0);
    // Values out of range stop at a limit that is the same on both sides, so the lowest result is
    // -2147483647, one above the smallest int. parseColor differs: there 1e300 gives 0.
    EXPECT_EQ(ScriptTypes::truncateToInt(1e300), 2147483647);
    EXPECT_EQ(ScriptTypes::truncateToInt(-1e300), -2147483647);
}

}  // namespace
