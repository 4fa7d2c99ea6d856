/*
 * Checks the JSON reader from text to typed value: the exact message for each kind of malformed
 * input, the nesting bound, numbers, strings, and the order of object members. Most tests go
 * through parse, which reads one value, and then through the small accessors, which pick the
 * expected alternative out of the variant. Numbers are mostly wrapped in an array, because a bare
 * number at the very end of the input is refused for lack of a character that ends it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "meter/ui/JsonParseError.h"
#include "meter/ui/JsonReader.h"

namespace {

// Returns after one complete value and does not look at what follows, so trailing text is no error
// here.
Json::Value parse(const std::string& text) {
    Json::Reader reader(text);
    Json::Value value;
    Json::parseValue(reader, value);
    return value;
}

// Gives the message of a ParseError, or a marker that differs from the expected messages when
// parsing succeeds. Exceptions of other types pass through and fail the test.
std::string parseError(const std::string& text) {
    try {
        parse(text);
    } catch (const Json::ParseError& error) {
        return error.what();
    }
    return "(no error)";
}

// These accessors throw if the value holds another alternative. Those returning references point
// into their argument, so one applied to a temporary from parse is good only until the end of that
// full expression.
const Json::Array& array(const Json::Value& value) { return boost::get<Json::Array>(value); }
const Json::Object& object(const Json::Value& value) { return boost::get<Json::Object>(value); }
const std::wstring& text(const Json::Value& value) { return boost::get<std::wstring>(value); }
double number(const Json::Value& value) { return boost::get<double>(value); }

struct ErrorCase {
    std::string input;
    std::string message;
};

TEST(JsonReader, EveryFaultHasItsMessage) {
    // Some rows fix the order of the checks. "5" lacks a character that would end the number. "x",
    // a byte order mark and "[1,]" fail as numbers, since whatever starts no other kind of value
    // is read as one. The last row ends right after the repeated name, so duplicates are found
    // before the colon is looked for. "tru" is merely short, while "trUe" has a wrong letter.
    const std::vector<ErrorCase> cases = {
        {"", "Expected more input"},
        {" \t\r\n", "Expected more input"},
        {"5", "Expected more input"},
        {"tru", "Expected more input"},
        {"[1,", "Expected more input"},
        {"\"abc", "Expected more input"},
        {"\x80", "Bad UTF-8: unexpected trail byte"},
        {"\"\xC0\x80\"", "Bad UTF-8: overlong sequence"},
        {"\"\xE0\x80\x80\"", "Bad UTF-8: overlong sequence"},
        {"\"\xF0\x80\x80\x80\"", "Bad UTF-8: overlong sequence"},
        {"\"\xF4\x90\x80\x80\"", "Bad UTF-8: out of Unicode range"},
        {"\"\xF8\x80\x80\x80\"", "Bad UTF-8: invalid lead byte"},
        {"\"\xFF\"", "Bad UTF-8: invalid lead byte"},
        {"\"\xE2\x82", "Bad UTF-8: expected trail byte"},
        {"\"\xE2\x41\x42\"", "Bad UTF-8: unexpected non-trail byte"},
        {"trUe", "Expected 'true'"},
        {"folse", "Expected 'false'"},
        {"nul!", "Expected 'null'"},
        {"x", "Expected digit"},
        {"-", "Expected more input"},
        {"[-x]", "Expected digit"},
        {"[+1]", "Expected digit"},
        {"[.5]", "Expected digit"},
        {"\xEF\xBB\xBF{}", "Expected digit"},
        {"[1.]", "Expected digit after '.'"},
        {"[1e]", "Expected digit for exponent"},
        {"[1e+]", "Expected digit for exponent"},
        {"\"a\tb\"", "Illegal character in string"},
        {"\"\x01\"", "Illegal character in string"},
        {"\"\\x\"", "Illegal escape character"},
        {"\"\\u12G4\"", "Expected hex digit"},
        {"\"\\u12\"", "Expected hex digit"},
        {"\"\\uD83D\"", "Expected '\\u' for low surrogate"},
        {"\"\\uD83Dx\"", "Expected '\\u' for low surrogate"},
        {"\"\\uD83D\\n\"", "Expected '\\u' for low surrogate"},
        {"\"\\uD83D\\u0041\"", "Expected low surrogate"},
        {"\"\\uDE00\"", "Low surrogate illegal here"},
        {"\"\xED\xA0\x80\"", "Invalid character (lone surrogate?)"},
        {"[1 2]", "Expected ',' or ']'"},
        {"[01]", "Expected ',' or ']'"},
        {"[truex]", "Expected ',' or ']'"},
        {"[1,]", "Expected digit"},
        {"{1:2}", "Expected '\"'"},
        {"{\"a\":1,}", "Expected '\"'"},
        {"{\"a\" 1}", "Expected ':'"},
        {"{\"a\":1 \"b\":2}", "Expected ',' or '}'"},
        {"{\"a\":1,\"a\":2}", "Element already present in object"},
        {"{\"a\":1,\"a\"", "Element already present in object"},
    };
    for (const ErrorCase& errorCase : cases) {
        // Names the input in a failure, as many rows share one message.
        SCOPED_TRACE(errorCase.input);
        EXPECT_EQ(parseError(errorCase.input), errorCase.message);
    }
}

TEST(JsonReader, NestingBeyondTheBoundIsRefusedNotRecursedInto) {
    // Exactly maxNesting levels are still accepted; one more is refused.
    EXPECT_NO_THROW(parse(std::string(Json::maxNesting, '[') + std::string(Json::maxNesting, ']')));
    EXPECT_EQ(parseError(std::string(Json::maxNesting + 1, '[') + std::string(Json::maxNesting + 1, ']')),
              "Nesting too deep");
    // These brackets are never closed, so a reader that went on to the end would report missing
    // input instead. The message shows it stops at the bound.
    EXPECT_EQ(parseError(std::string(100000, '[')), "Nesting too deep");
    std::string objects;
    // The loop includes its upper limit and so opens maxNesting + 1 objects, one too many. Objects
    // count towards the bound just as arrays do.
    for (int i = 0; i <= Json::maxNesting; ++i) {
        objects += "{\"a\":";
    }
    EXPECT_EQ(parseError(objects), "Nesting too deep");
}

TEST(JsonReader, ReadsOneValueAndLeavesTheRest) {
    EXPECT_TRUE(boost::get<bool>(parse("true garbage")));
    // The word ends after four letters and the x is left unread. Inside an array the same text
    // fails, because there a comma or bracket must follow.
    EXPECT_TRUE(boost::get<bool>(parse("truex")));
    EXPECT_FALSE(boost::get<bool>(parse("false")));
    EXPECT_EQ(parse("null").which(), 0);
    // A leading zero is a complete number, so this reads 0 and leaves the 1.
    EXPECT_EQ(number(parse("01")), 0.0);
    EXPECT_EQ(number(parse("5 ")), 5.0);
    EXPECT_EQ(number(array(parse("[5]"))[0]), 5.0);
    EXPECT_EQ(object(parse("{} {")).size(), 0u);  // a copy of the empty map: nothing dangles
}

TEST(JsonReader, NumbersAreAccumulatedInDoublePrecision) {
    struct NumberCase {
        std::string input;
        double expected;
    };
    const std::vector<NumberCase> cases = {
        {"[0]", 0.0},        {"[12]", 12.0},         {"[-3]", -3.0},     {"[1e+2]", 100.0},
        {"[1E2]", 100.0},    {"[2.50E-1]", 0.25},    {"[12.5]", 12.5},   {"[16711680]", 16711680.0},
        {"[0.1]", 0.1},      {"[1e-2]", 0.01},       {"[3e400]", HUGE_VAL}, {"[1e-400]", 0.0},
        {"[-0.5]", -0.5},    {"[123456789]", 123456789.0},
    };
    for (const NumberCase& numberCase : cases) {
        SCOPED_TRACE(numberCase.input);
        // The comparison is exact, so 0.1 must come out as the same double the compiler makes of
        // the literal. 3e400 is too large and becomes infinity; 1e-400 is too small and becomes 0.
        EXPECT_EQ(number(array(parse(numberCase.input))[0]), numberCase.expected);
    }
    const double minusZero = number(array(parse("[-0]"))[0]);
    EXPECT_EQ(minusZero, 0.0);
    // Minus zero equals zero in a comparison, so the sign has to be checked separately.
    EXPECT_TRUE(std::signbit(minusZero));
    // An exponent far too long to count still ends in a plain result rather than an overflow.
    EXPECT_EQ(number(array(parse("[1e" + std::string(400, '9') + "]"))[0]), HUGE_VAL);
}

// A number whose digits bring it back into the doubles' range is read as that number, though
// the power of ten its exponent alone names is out of that range.
TEST(JsonReader, ManyDigitsBeforeAFarExponentKeepTheirValue) {
    // The third row's digits stand for 1e-21, and with the exponent -300 that makes 1e-321, still
    // above the smallest positive double. Scaling in one step by a power of ten that is out of
    // range would lose such values.
    const struct {
        const char* input;
        double expected;
    } cases[] = {
        {"[9.9999999999999694e-312]", 1e-311},
        {"[1234567890123456789012345e-330]", 1.234567890123456789e-306},
        {"[0.000000000000000000001e-300]", 1e-321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const double read = number(array(parse(c.input))[0]);
        // The tolerance shrinks with the value: for 1e-311 it is 1e-323, about two steps of the
        // smallest doubles. For 1e-321 it underflows to 0, so that row must match exactly.
        EXPECT_NEAR(read, c.expected, c.expected * 1e-12);
    }
}

TEST(JsonReader, StringsHoldCodePoints) {
    EXPECT_EQ(text(parse("\"\\u00e9\"")), L"\u00e9");
    EXPECT_EQ(text(parse("\"\\u00E9\"")), L"\u00e9");
    // A surrogate pair escape and the raw four-byte form give the same single code point.
    EXPECT_EQ(text(parse("\"\\uD83D\\uDE00\"")), std::wstring(1, wchar_t(0x1F600)));
    // The wide string has one element for this character, which needs a wchar_t wide enough for
    // 0x1F600.
    EXPECT_EQ(text(parse("\"\xF0\x9F\x98\x80\"")), std::wstring(1, wchar_t(0x1F600)));
    // Two- and three-byte forms: C2 B5 carries the bits of 0xB5, and E2 82 AC those of 0x20AC.
    EXPECT_EQ(text(parse("\"\xC2\xB5m\xE2\x82\xAC\"")), L"\u00b5m\u20ac");
    EXPECT_EQ(text(parse("\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"")), L"\"/\\\b\f\n\r\t");
    EXPECT_EQ(text(parse("\"\"")), L"");
    // 0x7F is allowed raw in a string, unlike the tab and 0x01 among the error cases.
    EXPECT_EQ(text(parse("\"a\x7F\"")), L"a\x7F");
}

TEST(JsonReader, ObjectMembersAreOrderedByUtf16CodeUnits) {
    const Json::Value document =
        parse("{\"b\":1, \"a\":2, \"\xEF\xBF\xBD\":3, \"\xF0\x9F\x98\x80\":4, \"\xED\x9F\xBF\":5, \"B\":6}");
    // The map keeps its members sorted, so iterating shows its ordering and not the order in the
    // text, where "b" comes first.
    const Json::Object& members = object(document);
    std::vector<std::wstring> names;
    for (const auto& member : members) {
        names.push_back(member.first);
    }
    // U+D7FF < U+1F600 (D83D DE00 in UTF-16) < U+FFFD, unlike the plain code point order.
    const std::vector<std::wstring> expected = {L"B", L"a", L"b", L"\uD7FF", std::wstring(1, wchar_t(0x1F600)),
                                                L"\uFFFD"};
    EXPECT_EQ(names, expected);
    // Lookup uses the same ordering as iteration, so a name must still be found under it.
    EXPECT_EQ(number(members.at(L"a")), 2.0);
}

TEST(JsonReader, ArraysKeepDocumentOrderAndCopiesAreDeep) {
    const Json::Value original = parse(" [ {\"k\": [true, null]}, \"x\", 3 ] ");
    Json::Value copy = original;
    // Replaces a string by a number in the copy alone. If the two shared their elements, the
    // original would no longer hold "x".
    boost::get<Json::Array>(copy)[1] = 4.0;
    EXPECT_EQ(text(array(original)[1]), L"x");
    EXPECT_EQ(number(array(copy)[1]), 4.0);
    const Json::Array& inner = array(object(array(original)[0]).at(L"k"));
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_TRUE(boost::get<bool>(inner[0]));
    EXPECT_EQ(inner[1].which(), 0);
}

TEST(JsonReader, TypedAccessNeverConverts) {
    const Json::Value value = parse("\"12\"");
    // The pointer form of get returns null on a mismatch instead of throwing, so the text "12" can
    // be shown not to pass as a number.
    EXPECT_EQ(boost::get<double>(&value), nullptr);
    EXPECT_NE(boost::get<std::wstring>(&value), nullptr);
}

}  // namespace
