/*
 * Parses short texts into a node tree and checks the tree, the parse record and the XML written
 * back from it. Load fills a node, or a document that also keeps what surrounds the root, and
 * returns the place where it stopped, or null. Null alone does not mean an error, and a text cut
 * short is no error either, so the tests look at the error fields, openAtEnd and Problem() as
 * well. Tables of cases drive the tests of errors, cut texts, garbled texts, tolerated markup and
 * decoded values; the rest check single rules of reading, writing, lookup and editing.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/kernel/Utf8.h"
#include "tool/xml/XmlDocument.h"
#include "tool/xml/XmlNode.h"

namespace {

using platform::kernel::toUtf8;

// Held by pointer so that the root keeps its address: attributes point back to their node through
// owner, and a move would leave them pointing at the old place.
struct Parsed {
    _tagXMLNode root;
    XmlParseInfo info;
    // Points into the parsed text, so it can be matched with a place in it only while the caller's
    // string lives. Tests that pass a literal compare it with null alone.
    const wchar_t* end = nullptr;
};

// Parses `text` into a fresh node with the given settings.
std::unique_ptr<Parsed> parse(const std::wstring& text, XmlParseInfo info = XmlParseInfo()) {
    auto parsed = std::make_unique<Parsed>();
    parsed->info = std::move(info);
    // The reader writes its results into the copy of the settings held in parsed, so tests read
    // p->info and not the object they passed in.
    parsed->end = parsed->root.Load(text.c_str(), &parsed->info);
    return parsed;
}

TEST(XmlReader, ElementAttributesAndText) {
    std::wstring text = L"<a x=\"1\" y='2'>t</a>";
    auto p = parse(text);
    ASSERT_NE(p->end, nullptr);
    EXPECT_EQ(p->end, text.c_str() + text.size());
    EXPECT_EQ(p->root.name, L"a");
    EXPECT_EQ(p->root.value, L"t");
    ASSERT_EQ(p->root.attributes.size(), 2u);
    EXPECT_EQ(p->root.attributes[0]->name, L"x");
    EXPECT_EQ(p->root.attributes[0]->value, L"1");
    EXPECT_EQ(p->root.attributes[1]->name, L"y");
    EXPECT_EQ(p->root.attributes[1]->value, L"2");
    EXPECT_EQ(p->root.attributes[1]->owner, &p->root);
    EXPECT_FALSE(p->info.errorOccurred);
}

struct ErrorCase {
    // Becomes part of the test's name through the suite's name function. GoogleTest accepts only
    // letters, digits and underscores there, and the name must be unique within the suite.
    const char* name;
    const wchar_t* text;
    int code;
    const wchar_t* message;

    // Names the case in test listings.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class XmlErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(XmlErrors, AreReportedWithTheirText) {
    const ErrorCase& c = GetParam();
    auto p = parse(c.text);
    EXPECT_EQ(p->end, nullptr);
    EXPECT_TRUE(p->info.errorOccurred);
    EXPECT_EQ(p->info.errorCode, c.code);
    EXPECT_EQ(p->info.errorText, c.message);
    // With no source set in the parse record, Problem() is the bare message; the garbled texts
    // below set it and get a line number in front.
    EXPECT_EQ(p->info.Problem(), c.message);
    EXPECT_NE(p->info.errorPosition, nullptr);
}

// Where the text stops decides between an error and a cut. "<a>text</a" ends inside an end tag and
// gives code 2, and "<a b" ends inside an attribute name and gives code 4, whereas a text that
// ends in element content, after an attribute's blank or in a quoted value is only left open. In
// FirstErrorOnly the inner mismatch of b and c is what remains reported, not a follow-up error for
// a.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlErrors,
    testing::Values(
        ErrorCase{"SlashWithoutClose", L"<a x=\"1\"/b>", 1, L"Element must be closed."},
        ErrorCase{"EndTagCutOff", L"<a>text</a", 2, L"it must be closed with </a>"},
        ErrorCase{"Mismatch", L"<a></b>", 3, L"'<a> ... </b>' is not wel-formed."},
        ErrorCase{"FirstErrorOnly", L"<a><b></c></a>", 3, L"'<b> ... </c>' is not wel-formed."},
        ErrorCase{"AttributeWithoutSeparator", L"<a b", 4, L"<a> attribute has error "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReader, ForceParseGoesOnAfterAMismatch) {
    XmlParseInfo force;
    force.forceParse = true;
    // With forceParse, "</b>" is passed over without closing a, so c becomes a child of a. The
    // text then ends with a still open, which is no error.
    std::wstring text = L"<a></b><c/>";
    auto p = parse(text, force);
    ASSERT_NE(p->end, nullptr);
    EXPECT_FALSE(p->info.errorOccurred);
    ASSERT_EQ(p->root.ChildCount(), 1u);
    EXPECT_EQ(p->root.ChildAt(0)->name, L"c");
}

TEST(XmlReader, AnElementLeftOpenAtTheEndIsAccepted) {
    auto p = parse(L"<a><b>text");
    ASSERT_NE(p->end, nullptr);
    EXPECT_FALSE(p->info.errorOccurred);
    ASSERT_EQ(p->root.ChildCount(), 1u);
    EXPECT_EQ(p->root.ChildAt(0)->value, L"text");
    // Accepted, but a caller that needs the whole document can tell it was cut.
    EXPECT_EQ(p->info.openAtEnd, L"b");
}

struct CutCase {
    const char* name;
    const wchar_t* text;
    const wchar_t* openAtEnd;  // the innermost element the text ends in; empty for a whole text

    // Names the case in test listings.
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class XmlCutTexts : public testing::TestWithParam<CutCase> {};

// Wherever a text ends, the reader says which element it ended in, and records no error for it.
TEST_P(XmlCutTexts, TellWhichElementTheyEndIn) {
    const CutCase& c = GetParam();
    auto p = parse(c.text);
    EXPECT_FALSE(p->info.errorOccurred) << toUtf8(p->info.errorText);
    EXPECT_EQ(p->info.openAtEnd, c.openAtEnd);
    // Problem() reports an open element even though errorOccurred is false, so a caller that asks
    // it alone also learns of a cut text. An empty openAtEnd stands for a whole text and gives an
    // empty problem.
    EXPECT_EQ(p->info.Problem(), *c.openAtEnd ? L"it must be closed with </" + std::wstring(c.openAtEnd) + L">"
                                              : std::wstring());
}

// A closed child no longer counts: after "</c>" the open element is l. A comment is no element, so
// a text that ends inside one names the element around it. Line ends after the root's end tag
// leave the text whole.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlCutTexts,
    testing::Values(CutCase{"Whole", L"<r><l><c t=\"a\">x</c></l></r>\r\n", L""},
                    CutCase{"WholeWithEmptyElements", L"<r><l/><c t='a'/></r>", L""},
                    CutCase{"AfterAChild", L"<r><l><c t=\"a\">x</c>", L"l"},
                    CutCase{"AfterAChildAndBlanks", L"<r><l><c t=\"a\">x</c>\r\n  ", L"l"},
                    CutCase{"InAText", L"<r><l><c t=\"a\">Starting u", L"c"},
                    CutCase{"InAQuotedValue", L"<r><l><c t=\"a\" body=\"Starting u", L"c"},
                    CutCase{"AfterAnAttribute", L"<r><l><c t=\"a\" ", L"c"},
                    CutCase{"InAComment", L"<r><l><!-- c", L"l"},
                    CutCase{"AfterTextAndAChild", L"<r>lead<c/>tail", L"r"}),
    [](const auto& info) { return std::string(info.param.name); });

struct GarbledCase {
    const char* name;
    const wchar_t* text;
    int code;
    // The element named is the innermost one whose name has been read. A control byte in the name
    // "c" is therefore reported in l, one in an attribute name of c in c, and one before the root
    // with no element at all.
    const wchar_t* message;
    int line;

    // Names the case in test listings.
    friend void PrintTo(const GarbledCase& c, std::ostream* os) { *os << c.name; }
};

class XmlGarbledTexts : public testing::TestWithParam<GarbledCase> {};

constexpr int kChar = XmlParseInfo::errorCharacter;
// Given when "<" is followed by a blank, a digit or ">". A control byte after "<" is reported as
// kChar instead, with the byte's own value.
constexpr int kNoName = XmlParseInfo::errorNoName;

// Bytes overwritten in a command list make markup the reader would otherwise take as something
// else: a tag that runs on through the next one, a command that vanishes into a comment. What
// XML allows nowhere, or not where it stands, ends the parse with its line.
TEST_P(XmlGarbledTexts, AreRefusedWithTheirLine) {
    const GarbledCase& c = GetParam();
    const std::wstring text = c.text;
    XmlParseInfo info;
    // The start of the text lets the reader turn an error's position into a line. It has to be the
    // same buffer that Load gets, which is why the case's text is first put into a string that
    // parse takes by reference.
    info.source = text.c_str();
    auto p = parse(text, info);
    EXPECT_EQ(p->end, nullptr);
    EXPECT_EQ(p->info.errorCode, c.code) << toUtf8(p->info.errorText);
    EXPECT_EQ(p->info.errorText, c.message);
    EXPECT_EQ(p->info.errorLine, c.line);
    EXPECT_EQ(p->info.Problem(), L"line " + std::to_wstring(c.line) + L": " + c.message);
}

// A backslash does not make "<" acceptable in a text, though it may stand before ">" there.
// Forbidden characters are refused inside comments, sections and instructions too, and the message
// gives their value in hex, such as 0x1B or 0xFFFE.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlGarbledTexts,
    testing::Values(
        // The boot command's ">" and the start of its text overwritten: its tag ran on through the
        // next command's tag, which the list then lost.
        GarbledCase{"ATagRunningIntoTheNext",
                    L"<UCL>\n<LIST>\n<CMD type=\"boot\" time<\x01G&xxg updater</CMD>\n"
                    L"<CMD type=\"jump\">Starting updater</CMD>\n</LIST>\n</UCL>",
                    kChar, L"\"<\" where XML allows none, in <CMD>", 3},
        GarbledCase{"AnAttributeRunningThroughTheBracket",
                    L"<l><c t=\"a\" x>text</c>\n<c t=\"b\"/></l>", kChar, L"\">\" where XML allows none, in <c>", 1},
        GarbledCase{"AnUnquotedValueRunningIntoATag", L"<l><c t=x</c>\n<c t=\"b\"/></l>", kChar,
                    L"\"<\" where XML allows none, in <c>", 1},
        GarbledCase{"ALessThanInAQuotedValue", L"<l>\n<c t=\"a<b\"/></l>", kChar,
                    L"\"<\" where XML allows none, in <c>", 2},
        GarbledCase{"AnEscapedLessThanInAText", L"<l><c>a\\<b</c></l>", kChar,
                    L"\"<\" where XML allows none, in <c>", 1},
        GarbledCase{"ALessThanAndABlank", L"<l>\n\n< c t=\"a\"/></l>", kNoName, L"\"<\" with no name after it, in <l>", 3},
        GarbledCase{"ALessThanAndADigit", L"<l><9c/></l>", kNoName, L"\"<\" with no name after it, in <l>", 1},
        GarbledCase{"ALessThanAndAControlByte", L"<l>\n<c>Load <\x01 updater</c></l>", kChar,
                    L"0x01 where XML allows none, in <c>", 2},
        GarbledCase{"ARootWithoutName", L"<?xml version=\"1.0\"?>\n<>\n</>", kNoName, L"\"<\" with no name after it", 2},
        GarbledCase{"AControlByteInAName", L"<l><c\x02 t=\"a\"/></l>", kChar, L"0x02 where XML allows none, in <l>", 1},
        GarbledCase{"AControlByteInAnAttributeName", L"<l><c t\x02=\"a\"/></l>", kChar,
                    L"0x02 where XML allows none, in <c>", 1},
        GarbledCase{"AControlByteInAValue", L"<l>\n<c body=\"er\x01se\"/></l>", kChar,
                    L"0x01 where XML allows none, in <c>", 2},
        GarbledCase{"AControlByteInAText", L"<l><c>Eras\x1bing</c></l>", kChar, L"0x1B where XML allows none, in <c>", 1},
        GarbledCase{"AControlByteBetweenElements", L"<l>lead<c/>\n\x04<c/></l>", kChar,
                    L"0x04 where XML allows none, in <l>", 2},
        GarbledCase{"AControlByteAfterAComment", L"<!-- c -->\x04<r/>", kChar, L"0x04 where XML allows none", 1},
        GarbledCase{"AControlByteInAnEndTag", L"<l><c>x</c\x05></l>", kChar, L"0x05 where XML allows none, in <c>", 1},
        GarbledCase{"AControlByteInAComment", L"<l>\n<!-- \x03 --><c/></l>", kChar, L"0x03 where XML allows none, in <l>",
                    2},
        GarbledCase{"AControlByteInASection", L"<l><![CDATA[\x03]]></l>", kChar, L"0x03 where XML allows none, in <l>", 1},
        GarbledCase{"AControlByteInAnInstruction", L"<?xml version=\"1.0\x06\"?>\n<r/>", kChar,
                    L"0x06 where XML allows none", 1},
        GarbledCase{"AControlByteBeforeTheRoot", L"\n\x07<r/>", kChar, L"0x07 where XML allows none", 2},
        GarbledCase{"ANonCharacter", L"<r>x\xfffe</r>", kChar, L"0xFFFE where XML allows none, in <r>", 1},
        // A comment whose end was overwritten runs on to the next comment's end, taking the
        // commands between them with it.
        GarbledCase{"ACommentRunningIntoTheNext",
                    L"<l>\n<!-- one -x>\n<c t=\"a\"/>\n<!-- two -->\n</l>", kChar,
                    L"\"<!--\" where XML allows none, in <l>", 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct TakenCase {
    const char* name;
    const wchar_t* text;

    // Names the case in test listings.
    friend void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }
};

class XmlTakenTexts : public testing::TestWithParam<TakenCase> {};

// What the reader takes on purpose, though a conforming reader would not, and what XML allows
// that a hand-written list may hold: taken whole, without an error.
TEST_P(XmlTakenTexts, AreTakenWhole) {
    auto p = parse(GetParam().text);
    EXPECT_NE(p->end, nullptr);
    EXPECT_FALSE(p->info.errorOccurred) << toUtf8(p->info.errorText);
    EXPECT_EQ(p->info.Problem(), L"");
}

// These cases mark the limits of the refusals above. Dashes and whole elements may stand in a
// comment, but a second "<!--" may not; in a CDATA section even that is plain text. An attribute
// without a value is taken when a blank follows it, as in "last />", while "x>" is refused. A "<"
// may stand in an instruction but not in a quoted value.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlTakenTexts,
    testing::Values(
        TakenCase{"UnquotedValues", L"<c type=boot timeout=10>t</c>"},
        TakenCase{"AttributesWithoutValues", L"<c flag other=\"1\" last />"},
        TakenCase{"BlanksInEndTags", L"<l><c>x</ c><d>y</d ></l>"},
        TakenCase{"AmpersandsAndUnknownReferences", L"<c body=\"a & b &nbsp;\">R&D &lt</c>"},
        TakenCase{"BackslashesInValuesAndTexts", L"<c file=\"..\\fw\\x.sb\" q='\\''>a\\\\b \\> c</c>"},
        TakenCase{"GreaterThanInValuesAndTexts", L"<c body=\"a>b\">x > y</c>"},
        TakenCase{"TabsAndLineEndsBetweenAttributes", L"<c\ttype=\"a\"\r\n\tbody='b'\r\n>\t\r\n</c>"},
        TakenCase{"NamesXmlAllows", L"<L\u00e4nge:a-b.c_1 \u0434\u043b\u0438\u043d\u0430=\"1\" _x=\"2\"/>"},
        TakenCase{"DeleteAndC1ControlsInTexts", L"<c body=\"a\x7f\">x\x85y\x9f</c>"},
        // Bytes of a file that are no UTF-8, kept as they were read so a file name names its file.
        TakenCase{"BytesThatAreNoUtf8", L"<c file=\"Gr\xdcf6\xdcdf" "e.bin\">Gr\xdcf6\xdcdf" "e</c>"},
        TakenCase{"TextBeforeTheRoot", L"\xef\xbb\xbf junk <r/>"},
        TakenCase{"DashesInComments", L"<l><!------ one -- two ------><c/></l>"},
        TakenCase{"ACommentedOutCommand", L"<l><!-- <c type=\"boot\"/> --><c/></l>"},
        TakenCase{"SectionsHoldingMarkup", L"<l><![CDATA[<c> <!-- & ]]></l>"},
        TakenCase{"Instructions", L"<?xml version=\"1.0\" encoding=\"windows-1252\"?><?pi a/b c<d?><r/>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReader, ATextWithoutElementsGivesNothing) {
    // A null end without an error means that no element was found, so a caller has to check for
    // both.
    auto p = parse(L"no markup here");
    EXPECT_EQ(p->end, nullptr);
    EXPECT_FALSE(p->info.errorOccurred);
    EXPECT_TRUE(p->root.name.empty());
}

TEST(XmlReader, AnEndTagWithASpaceLeavesItsBracketToTheParent) {
    // The end tag of a is over once its name is read. What follows is read as content of r, and
    // the bracket becomes the value of r, without the blank before it.
    auto p = parse(L"<r><a>x</a ></r>");
    ASSERT_NE(p->end, nullptr);
    EXPECT_FALSE(p->info.errorOccurred);
    ASSERT_EQ(p->root.ChildCount(), 1u);
    EXPECT_EQ(p->root.ChildAt(0)->value, L"x");
    EXPECT_EQ(p->root.value, L">");
}

TEST(XmlReader, TheFirstTextRunIsTheValue) {
    // A node has a single value, and the first text run fills it, before or after a child. The
    // later runs, "more" here and "tail" below, do not reach the value, nor do they become
    // children, as the count of 1 shows.
    auto after = parse(L"<a><b>x</b>tail<c/>more</a>");
    EXPECT_EQ(after->root.value, L"tail");
    auto before = parse(L"<a>lead<b>x</b>tail</a>");
    EXPECT_EQ(before->root.value, L"lead");
    EXPECT_EQ(before->root.ChildCount(), 1u);
}

struct ValueCase {
    const char* name;
    const wchar_t* text;
    // The character that makes the next one literal, in attribute values and texts alike; 0 turns
    // this off, so that Windows paths keep their single backslashes.
    wchar_t escape;
    // The value expected for the attribute v, not its name; the field after it is the value
    // expected for the element.
    const wchar_t* attribute;
    const wchar_t* value;

    // Names the case in test listings.
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }
};

class XmlValues : public testing::TestWithParam<ValueCase> {};

TEST_P(XmlValues, DecodeEscapesAndReferences) {
    const ValueCase& c = GetParam();
    XmlParseInfo info;
    info.escape = c.escape;
    auto p = parse(c.text, info);
    ASSERT_NE(p->end, nullptr) << toUtf8(p->info.errorText);
    // The result is dereferenced, so each case's text has to carry an attribute v.
    EXPECT_EQ(*p->root.AttributeValue(L"v"), c.attribute);
    EXPECT_EQ(p->root.value, c.value);
}

// Decoding goes over the text once: "&amp;amp;" becomes "&amp;" and not "&". A reference without
// its semicolon, or with an unknown name, stays as written. With the backslash as escape, "C:\dir"
// loses its backslash and "C:\\dir" keeps one.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlValues,
    testing::Values(
        ValueCase{"SingleBackslashesDisappear", L"<a v=\"C:\\dir\\file.sb\">C:\\x</a>", L'\\',
                  L"C:dirfile.sb", L"C:x"},
        ValueCase{"DoubledBackslashesStaySingle", L"<a v=\"C:\\\\dir\\\\f\">a\\\\b</a>", L'\\',
                  L"C:\\dir\\f", L"a\\b"},
        ValueCase{"NoEscapeKeepsPaths", L"<a v=\"C:\\dir\\f\">a\\b</a>", 0, L"C:\\dir\\f",
                  L"a\\b"},
        ValueCase{"EscapedQuoteStaysInTheValue", L"<a v=\"say \\\"hi\\\"\">t</a>", L'\\',
                  L"say \"hi\"", L"t"},
        ValueCase{"References", L"<a v=\"&lt;&gt;&quot;&apos;\">&amp;amp;</a>", L'\\',
                  L"<>\"'", L"&amp;"},
        ValueCase{"UnknownReferencesStay", L"<a v=\"&nbsp;&ltx\">&lt</a>", L'\\',
                  L"&nbsp;&ltx", L"&lt"},
        ValueCase{"UnquotedValue", L"<a v=plain>t</a>", L'\\', L"plain", L"t"},
        ValueCase{"ValuesAreNotTrimmed", L"<a v=\"  x  \">  t  </a>", L'\\', L"  x  ",
                  L"  t  "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlReader, TrimmingIsASetting) {
    XmlParseInfo info;
    // One setting covers both attribute values and texts; without it the blanks stay, as
    // ValuesAreNotTrimmed shows.
    info.trimValue = true;
    auto p = parse(L"<a v=\"  x  \">  t  </a>", info);
    EXPECT_EQ(*p->root.AttributeValue(L"v"), L"x");
    EXPECT_EQ(p->root.value, L"t");
}

TEST(XmlReader, AnAttributeWithoutValueIsEmpty) {
    auto p = parse(L"<a flag other=\"1\"/>");
    ASSERT_NE(p->end, nullptr);
    ASSERT_EQ(p->root.attributes.size(), 2u);
    EXPECT_EQ(p->root.attributes[0]->name, L"flag");
    // The value is an empty string, so only the presence of the attribute tells the flag from one
    // that was never written. The blank after the name ends it and keeps "other" a separate
    // attribute.
    EXPECT_EQ(p->root.attributes[0]->value, L"");
    EXPECT_EQ(*p->root.AttributeValue(L"other"), L"1");
}

TEST(XmlReader, CommentsAndSectionsInsideElementsAreChildren) {
    // The comment before the root has no parent node to hold it and is dropped; those inside
    // become children, in the order of the text. The section's keyword is taken in lower case too,
    // and neither the backslash nor "&lt;" in it is decoded.
    auto p = parse(L"<!-- dropped --><a><!-- note --><b/><![cdata[raw <x> \\ &lt;]]></a>");
    ASSERT_NE(p->end, nullptr);
    EXPECT_EQ(p->root.name, L"a");
    ASSERT_EQ(p->root.ChildCount(), 3u);
    EXPECT_EQ(p->root.ChildAt(0)->name, L"#COMMENT");
    EXPECT_EQ(p->root.ChildAt(0)->type, xmlComment);
    EXPECT_EQ(p->root.ChildAt(0)->value, L" note ");
    EXPECT_EQ(p->root.ChildAt(1)->name, L"b");
    EXPECT_EQ(p->root.ChildAt(2)->name, L"#CDATA");
    EXPECT_EQ(p->root.ChildAt(2)->type, xmlCdata);
    EXPECT_EQ(p->root.ChildAt(2)->value, L"raw <x> \\ &lt;");
}

TEST(XmlReader, ADocumentKeepsInstructionsAndCommentsAroundTheRoot) {
    XmlDocument document;
    std::wstring text =
        L"<?xml version=\"1.0\" encoding='utf-8'?>\r\n<!-- head --><UCL><CFG/></UCL><!-- tail -->";
    ASSERT_NE(document.Load(text.c_str()), nullptr);
    // The instruction, two comments and the root make four; the line end between the first two
    // adds no node. RootElement() therefore has to pass over what stands before the root, here to
    // index 2.
    ASSERT_EQ(document.ChildCount(), 4u);
    EXPECT_EQ(document.ChildAt(0)->type, xmlInstruction);
    EXPECT_EQ(document.ChildAt(0)->name, L"xml");
    EXPECT_EQ(*document.ChildAt(0)->AttributeValue(L"encoding"), L"utf-8");
    EXPECT_EQ(document.ChildAt(1)->value, L" head ");
    EXPECT_EQ(document.ChildAt(2)->name, L"UCL");
    EXPECT_EQ(document.ChildAt(3)->value, L" tail ");
    EXPECT_EQ(document.RootElement(), document.ChildAt(2));
    // Nodes below the root carry the document pointer as well, not just its direct children.
    EXPECT_EQ(document.RootElement()->ChildAt(0)->document, &document);

    // Without a document the instruction is skipped.
    auto p = parse(text);
    EXPECT_EQ(p->root.name, L"UCL");
    EXPECT_EQ(p->root.ChildCount(), 1u);
}

TEST(XmlReader, AFailedDocumentKeepsNoRoot) {
    XmlDocument document;
    EXPECT_EQ(document.Load(L"<a></b>"), nullptr);
    // The root is not left half-read among the children. The error is found in the document's own
    // parseInfo, since no other record was passed to Load.
    EXPECT_EQ(document.ChildCount(), 0u);
    EXPECT_EQ(document.parseInfo.errorCode, 3);
}

TEST(XmlWriter, AnEmptyElementClosesItself) {
    _tagXMLNode node(L"CMD", L"");
    node.AddAttribute(L"type", L"push");
    XmlWriteOptions options;
    // With newLines on, an element starts with a line break, even the first one written. A blank
    // follows the attributes, before "/>" as well as ">", while a tag without attributes has none.
    EXPECT_EQ(node.ToXml(options), L"\r\n<CMD type=\"push\" />");
}

TEST(XmlWriter, IndentsChildrenAndEncodesValues) {
    // A value stands on the line of its tags when the element has no children, as in CMD, and on
    // an indented line of its own after the children otherwise, as "tail" does.
    auto p = parse(L"<LIST name=\"a&amp;b\"><CMD type=\"x\">Load &lt;all&gt;</CMD>tail</LIST>");
    XmlWriteOptions options;
    EXPECT_EQ(p->root.ToXml(options),
              L"\r\n<LIST name=\"a&amp;b\" >"
              L"\r\n\t<CMD type=\"x\" >Load &lt;all&gt;</CMD>"
              L"\r\n\ttail"
              L"\r\n</LIST>");
    // The depth is back at its start after the writing, so the same options can serve for another
    // tree.
    EXPECT_EQ(options.indentDepth, 0);
    XmlWriteOptions flat;
    flat.newLines = false;
    // Values are kept decoded in the tree, so without encoding they come out as "a&b" and "<all>".
    // Read again, the latter would be taken for an element.
    flat.encodeReferences = false;
    flat.quote = L'\'';
    EXPECT_EQ(p->root.ToXml(flat),
              L"<LIST name='a&b' ><CMD type='x' >Load <all></CMD>tail</LIST>");
}

TEST(XmlWriter, WritesDocumentsWithTheirMarkup) {
    XmlDocument document;
    ASSERT_NE(document.Load(L"<?xml version=\"1.0\"?><r><!--c--><![CDATA[d]]></r>"), nullptr);
    XmlWriteOptions options;
    options.newLines = false;
    EXPECT_EQ(document.ToXml(options),
              L"<?xml version=\"1.0\" ?><r><!--c--><![CDATA[d]]></r>");
}

TEST(XmlWriter, InnerTextPutsChildrenFirst) {
    auto p = parse(L"<a>own<b>child</b></a>");
    // The value is kept apart from the children, without its place among them, so "own" comes last
    // although the text has it first.
    EXPECT_EQ(p->root.InnerText(XmlWriteOptions()), L"childown");
    auto c = parse(L"<a><![CDATA[x<y]]></a>");
    EXPECT_EQ(c->root.InnerText(XmlWriteOptions()), L"x<y");
    // A child that does not exist gives an empty text, the same as a child that has none.
    EXPECT_EQ(c->root.FirstChildText(L"missing", XmlWriteOptions()), L"");
}

TEST(XmlTree, LookupsCompareNamesExactly) {
    auto p = parse(L"<r><a k=\"1\"/><b><a k=\"2\"/><c/></b><a k=\"3\" k=\"4\"/></r>");
    // ChildrenNamed looks one level down: the tree has three elements named a, but the one inside
    // b is not counted.
    EXPECT_EQ(p->root.ChildrenNamed(L"a").size(), 2u);
    EXPECT_EQ(p->root.FirstChild(L"A"), nullptr);
    EXPECT_EQ(*p->root.ChildAttributeValue(L"a", L"k"), L"1");
    EXPECT_EQ(p->root.FindDescendant(L"c")->name, L"c");
    // The search covers what lies below the node and not the node itself.
    EXPECT_EQ(p->root.FindDescendant(L"r"), nullptr);
    _tagXMLNode* last = p->root.ChildAt(2);
    // Attributes with the same name are both kept, in order, although XML forbids that in one tag.
    // An index past the last attribute or child gives null.
    EXPECT_EQ(last->FindAttributes(L"k").size(), 2u);
    EXPECT_EQ(last->AttributeAt(1)->value, L"4");
    EXPECT_EQ(last->AttributeAt(2), nullptr);
    EXPECT_EQ(p->root.ChildAt(3), nullptr);
}

TEST(XmlTree, EditsAndCopies) {
    auto p = parse(L"<r x=\"1\"><a><b>v</b></a></r>");
    _tagXMLNode copy;
    copy.CopyTree(p->root);
    EXPECT_EQ(copy.name, L"r");
    ASSERT_EQ(copy.ChildCount(), 1u);
    // The copy is a separate tree whose parent pointers lead to the new nodes, so it can be edited
    // without touching the parsed one.
    EXPECT_EQ(copy.ChildAt(0)->parent, &copy);
    EXPECT_EQ(copy.ChildAt(0)->ChildAt(0)->value, L"v");
    EXPECT_NE(copy.ChildAt(0), p->root.ChildAt(0));

    _tagXMLNode* added = copy.AddChildTree(*p->root.ChildAt(0));
    EXPECT_EQ(added->parent, &copy);
    EXPECT_EQ(copy.ChildCount(), 2u);
    // The node leaves the tree but lives on in the returned pointer. It is then no longer a child,
    // so RemoveChild below has nothing to remove and gives false.
    auto detached = copy.DetachChild(added);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(copy.ChildCount(), 1u);
    EXPECT_FALSE(copy.RemoveChild(detached.get()));
    EXPECT_TRUE(copy.RemoveAttribute(copy.FindAttribute(L"x")));
    EXPECT_FALSE(copy.RemoveAttribute(copy.FindAttribute(L"x")));
    // Clearing takes the children away but leaves the node its name.
    copy.Clear();
    EXPECT_EQ(copy.ChildCount(), 0u);
    EXPECT_EQ(copy.name, L"r");
}

TEST(XmlReferences, DecodeAndEncode) {
    // A single pass again: what "&amp;" yields is not looked at a second time, so "&amp;amp;" ends
    // as "&amp;".
    EXPECT_EQ(DecodeReferences(L"&lt;a&gt; &amp;amp; &lt &bogus;"), L"<a> &amp; &lt &bogus;");
    EXPECT_EQ(EncodeReferences(L"<a href=\"x\">&'"), L"&lt;a href=&quot;x&quot;&gt;&amp;&apos;");
    EXPECT_EQ(EncodeReferences(L"plain"), L"plain");
    EXPECT_TRUE(IsBlank(L" \t\r\n"));
    // A text with no characters counts as blank too.
    EXPECT_TRUE(IsBlank(L""));
    EXPECT_FALSE(IsBlank(L" x "));
}

}  // namespace
