/*
 * Checks how references into a parsed script document find members, follow template names, read
 * typed values, walk arrays and report faults. Each test parses its own document from JSON text,
 * indexes it from the root and compares the value, the path or the thrown ScriptError with what is
 * expected. A reference can be absent and still carry a path, and it is that path which the debug
 * output names when a read fails. Where the output matters, a DebugCapture is opened before the
 * call that writes it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace {

using platform::kernel::DebugCapture;
using scripttest::TestDocument;
using Ui::ScriptRef;

// Item reaches Root in three steps: it names Derived, Derived names Base and Base names Root.
// Color stands in Item, Derived and Base with a different number in each, so a wrong search order
// shows as a wrong value; Font is only in Base and Depth only in Root. Broken, Missing and Numeric
// each lead nowhere in their own way: a template name that is no string, one that is unknown, and
// one that names a number.
const char* const templatedDocument = R"({
  "Templates": {
    "Base": {"Color": 1, "Font": "base font", "'Template": "Root"},
    "Root": {"Depth": "root"},
    "Derived": {"Color": 2, "'Template": "Base"},
    "Rows": [10, 20],
    "RowsAgain": {"'Template": "Rows"},
    "Number": 5
  },
  "Item": {"Color": 3, "'Template": "Derived"},
  "Plain": {"Color": 4},
  "Listed": {"'Template": "RowsAgain", "Ignored": true},
  "Numeric": {"'Template": "Number"},
  "Broken": {"'Template": 7},
  "Missing": {"'Template": "Nowhere"},
  "Count": 12,
  "Empty": [],
  "Text": "abc"
})";

// Drops the result of getElements, so an empty array and a value that is no array both give an
// empty list. Tests that must tell the two apart look at the returned bool instead.
std::vector<std::wstring> elementPaths(const ScriptRef& ref) {
    std::vector<std::wstring> paths;
    ref.getElements([&](const ScriptRef& element) { paths.push_back(element.path()); });
    return paths;
}

TEST(ScriptRef, RootAndMemberPaths) {
    const TestDocument document(templatedDocument);
    EXPECT_EQ(document.root().path(), L"");
    EXPECT_EQ(document[L"Plain"][L"Color"].path(), L":Plain:Color");
    EXPECT_EQ(document[L"Plain"][L"Color"].asNumber(), 4.0);
    // Indexing an absent reference is allowed and gives another absent one. Its path keeps
    // growing, so a later error can name the whole chain that was asked for.
    EXPECT_EQ(document[L"Absent"][L"Deeper"].path(), L":Absent:Deeper");
    EXPECT_FALSE(document[L"Absent"][L"Deeper"].isPresent());
}

TEST(ScriptRef, TemplatesSupplyMissingMembers) {
    const TestDocument document(templatedDocument);
    const ScriptRef item = document[L"Item"];
    // The object's own member wins, with no template step in the path.
    EXPECT_EQ(item[L"Color"].asNumber(), 3.0);
    EXPECT_EQ(item[L"Color"].path(), L":Item:Color");
    // Found in the template of the template; only the first step shows in the path.
    EXPECT_EQ(item[L"Font"].asString(), L"base font");
    EXPECT_EQ(item[L"Font"].path(), L":Item:'Template{Derived}:Font");
    EXPECT_EQ(item[L"Depth"].asString(), L"root");
    // Depth lies one template further away than Font and yet has the same prefix: the path does
    // not tell how deep in the chain a value was found.
    EXPECT_EQ(item[L"Depth"].path(), L":Item:'Template{Derived}:Depth");
    // Missing everywhere: absent, with the plain path.
    EXPECT_FALSE(item[L"Nothing"].isPresent());
    EXPECT_EQ(item[L"Nothing"].path(), L":Item:Nothing");
}

// The document remembers lookups; a lookup made again finds the same value with the same path,
// whether it was found in the object, through templates, or not at all.
TEST(ScriptRef, LookupsMadeAgainFindTheSameValueAndPath) {
    const TestDocument document(templatedDocument);
    // The pairs cover an own member that hides a template's, a member from a template, a miss
    // after the whole chain, an own member without templates, a template name that is unknown, and
    // a member asked of a string.
    const struct {
        const wchar_t* object;
        const wchar_t* member;
    } lookups[] = {{L"Item", L"Color"}, {L"Item", L"Font"},    {L"Item", L"Nothing"},
                   {L"Plain", L"Color"}, {L"Missing", L"Color"}, {L"Text", L"Color"}};
    for (const auto& lookup : lookups) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(lookup.object) + L":" + lookup.member));
        const ScriptRef first = document[lookup.object][lookup.member];
        const ScriptRef again = document[lookup.object][lookup.member];
        EXPECT_EQ(again.value(), first.value());
        EXPECT_EQ(again.path(), first.path());
    }
    // Equal names from other strings, and the same name on another object, are told apart.
    const std::wstring font(L"Font");
    EXPECT_EQ(document[L"Item"][font].asString(), L"base font");
    EXPECT_FALSE(document[L"Plain"][font].isPresent());
    // The view covers the first 5 characters, "Color", with no terminator after them. A lookup
    // that read on to the terminator would ask for "Colorful" and find nothing.
    EXPECT_EQ(document[L"Plain"][std::wstring_view(L"Colorful", 5)].asNumber(), 4.0);
}

TEST(ScriptRef, TemplatesThatLeadNowhereAreSilent) {
    const TestDocument document(templatedDocument);
    DebugCapture capture;
    EXPECT_FALSE(document[L"Broken"][L"Color"].isPresent());
    EXPECT_FALSE(document[L"Missing"][L"Color"].isPresent());
    EXPECT_FALSE(document[L"Numeric"][L"Color"].isPresent());
    EXPECT_FALSE(document[L"Count"][L"Color"].isPresent());
    EXPECT_EQ(capture.text(), L"");

    // Here there is no Templates object in which to look up X. The member lookup gives an absent
    // reference and the walk returns false; neither throws.
    const TestDocument withoutTemplates(R"({"A": {"'Template": "X"}, "B": {"'Template": "X"}})");
    EXPECT_FALSE(withoutTemplates[L"A"][L"Color"].isPresent());
    EXPECT_FALSE(withoutTemplates[L"B"].getElements([](const ScriptRef&) {}));
    EXPECT_EQ(capture.text(), L"");
}

TEST(ScriptRef, ReadsAreTypedWithoutConversion) {
    const TestDocument document(templatedDocument);
    // The try functions give an empty optional both for an absent value and for one of another
    // type, so the fallback 0 would show here if 12 were not read as a number.
    EXPECT_EQ(document[L"Count"].tryNumber().value_or(0), 12.0);
    EXPECT_FALSE(document[L"Count"].tryString());
    EXPECT_FALSE(document[L"Text"].tryNumber());
    // Listed names a template that leads to an array, but it is still an object of its own: its
    // member Ignored can be read, and is passed over only when elements are walked.
    EXPECT_TRUE(document[L"Listed"][L"Ignored"].tryBool().value_or(false));
    EXPECT_FALSE(document[L"Absent"].tryBool());
}

TEST(ScriptRef, ReadingAnAbsentOrMistypedValueNamesItsPath) {
    const TestDocument document(templatedDocument);
    struct Case {
        ScriptRef ref;
        std::wstring path;
    };
    // The cases are a member of a number, a member of a string that came from a template, and a
    // present value of the wrong type. All three fail alike, so the path is the only thing that
    // tells them apart.
    const std::vector<Case> cases = {
        {document[L"Count"][L"Name"], L":Count:Name"},
        {document[L"Item"][L"Font"][L"Size"], L":Item:'Template{Derived}:Font:Size"},
        {document[L"Text"], L":Text"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, since the comparison below is with the whole text and
        // would fail on lines left by the case before.
        DebugCapture capture;
        try {
            (void)c.ref.asNumber();
            ADD_FAILURE() << "no error";
        } catch (const Ui::ScriptError& error) {
            EXPECT_STREQ(error.what(), "Element not present or wrong type");
        }
        // Two lines are expected: the first carries the path, the second repeats the text of the
        // exception. The exception itself has no path, so the debug output is the place to find
        // it.
        EXPECT_EQ(capture.text(), L"UiScript: Element '" + c.path +
                                      L"' not present or wrong type\r\nScriptError: Element not present or "
                                      L"wrong type\r\n");
    }
    EXPECT_THROW((void)document[L"Count"].asString(), Ui::ScriptError);
    EXPECT_THROW((void)document[L"Count"].asBool(), Ui::ScriptError);
}

TEST(ScriptRef, ElementWalks) {
    // Listed needs two steps to its array, RowsAgain and then Rows. Both steps show in the element
    // paths, unlike in a member lookup, where only the first one does.
    const TestDocument document(R"({"Templates": {"Rows": [10, 20], "RowsAgain": {"'Template": "Rows"}},
                                    "Direct": [1, [2], 3], "Empty": [], "Text": "abc",
                                    "Listed": {"'Template": "RowsAgain", "Ignored": true}})");
    // An element step is a zero-based index in brackets with no colon before it. The nested [2]
    // counts as one element and is not opened.
    EXPECT_EQ(elementPaths(document[L"Direct"]),
              (std::vector<std::wstring>{L":Direct[0]", L":Direct[1]", L":Direct[2]"}));
    // The callback runs neither for an empty array nor for a string. The result tells them apart:
    // true for an array without elements, false for no array.
    EXPECT_TRUE(document[L"Empty"].getElements([](const ScriptRef&) { ADD_FAILURE(); }));
    EXPECT_FALSE(document[L"Text"].getElements([](const ScriptRef&) { ADD_FAILURE(); }));
    // An object naming an array template is walked as that array; its other members are ignored.
    EXPECT_EQ(elementPaths(document[L"Listed"]),
              (std::vector<std::wstring>{L":Listed:'Template{RowsAgain}:'Template{Rows}[0]",
                                         L":Listed:'Template{RowsAgain}:'Template{Rows}[1]"}));
    std::vector<double> values;
    document[L"Listed"].requireElements([&](const ScriptRef& element) { values.push_back(element.asNumber()); });
    EXPECT_EQ(values, (std::vector<double>{10, 20}));
}

TEST(ScriptRef, RequiringAnArrayOfANonArrayIsAScriptError) {
    const TestDocument document(R"({"Text": "abc"})");
    DebugCapture capture;
    EXPECT_THROW(document[L"Text"].requireElements([](const ScriptRef&) {}), Ui::ScriptError);
    EXPECT_THROW(document[L"Absent"].requireElements([](const ScriptRef&) {}), Ui::ScriptError);
    // Each failed call leaves its two lines, so the two calls leave four in order. A string and an
    // absent member get the same wording and differ in the path.
    EXPECT_EQ(capture.text(),
              L"UiScript: Element ':Text' not array\r\nScriptError: Element not array\r\n"
              L"UiScript: Element ':Absent' not array\r\nScriptError: Element not array\r\n");
}

TEST(ScriptRef, ReadArrayKeepsWhatWasReadBeforeAFault) {
    const TestDocument document(R"({"Good": [1, 2], "Bad": [1, "x", 3], "Text": "abc"})");
    // One pointer serves all three reads. It starts null and is filled by readArray, and each read
    // replaces what the one before it left: two numbers, then one, then none.
    std::unique_ptr<boost::container::vector<double>> numbers;
    document[L"Good"].readArray(numbers, [](const ScriptRef& element) { return element.asNumber(); });
    EXPECT_EQ(numbers->size(), 2u);
    EXPECT_THROW(document[L"Bad"].readArray(numbers, [](const ScriptRef& element) { return element.asNumber(); }),
                 Ui::ScriptError);
    // In [1, "x", 3] the 1 is kept, the callback throws on "x" and 3 is not reached. A size of 1
    // also shows that the two numbers from Good are gone. The assertion guards the index below.
    ASSERT_EQ(numbers->size(), 1u);
    EXPECT_EQ((*numbers)[0], 1.0);
    EXPECT_THROW(document[L"Text"].readArray(numbers, [](const ScriptRef& element) { return element.asNumber(); }),
                 Ui::ScriptError);
    // The fault comes before any element is read, yet the vector exists and is empty: the 1 from
    // the read before does not linger.
    EXPECT_TRUE(numbers->empty());
}

TEST(ScriptRef, MembersAreVisitedInNameOrder) {
    const TestDocument document(R"({"Set": {"b": 1, "a": 2, "B": 3}, "Text": "x"})");
    std::vector<std::wstring> paths;
    document[L"Set"].forEachMember(
        [&](const std::wstring& name, const ScriptRef& member) { paths.push_back(name + L"=" + member.path()); });
    // The order goes by character code and not by place in the text, which has b, a, B: "B" is 66,
    // "a" is 97 and "b" is 98, so capitals come first.
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"B=:Set:B", L"a=:Set:a", L"b=:Set:b"}));
    DebugCapture capture;
    // A string has no members to visit, and the message is that of a mistyped read, not the "not
    // array" of requireElements.
    EXPECT_THROW(document[L"Text"].forEachMember([](const std::wstring&, const ScriptRef&) {}), Ui::ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Element ':Text' not present or wrong type\r\n"));
}

TEST(ScriptRef, TemplatesThatInheritFromThemselvesAreAScriptError) {
    const TestDocument document(R"({
      "Templates": {
        "Self": {"'Template": "Self"},
        "Ping": {"'Template": "Pong"}, "Pong": {"'Template": "Ping"},
        "ListLoop": {"'Template": "ListLoop"}
      },
      "UsesSelf": {"'Template": "Self"},
      "UsesPing": {"'Template": "Ping", "Own": 1},
      "UsesLoop": {"'Template": "ListLoop"}
    })");
    DebugCapture capture;
    // The indexing itself throws, with no read after it, because the search for Color goes through
    // the templates at once.
    EXPECT_THROW((void)document[L"UsesSelf"][L"Color"], Ui::ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Template 'Self' inherits from itself\r\n"));
    EXPECT_TRUE(capture.contains(L"ScriptError: Template inherits from itself\r\n"));
    // A lookup that failed fails again: nothing was remembered for it.
    capture.clear();
    EXPECT_THROW((void)document[L"UsesSelf"][L"Color"], Ui::ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Template 'Self' inherits from itself\r\n"));
    EXPECT_THROW((void)document[L"UsesPing"][L"Color"], Ui::ScriptError);
    // Ping is where UsesPing enters the loop, and so it is the name reported, although Pong is
    // just as much a part of it. The capture still holds the lines for Self, hence a search and
    // not a comparison of the whole text.
    EXPECT_TRUE(capture.contains(L"UiScript: Template 'Ping' inherits from itself\r\n"));
    // The object's own members are still found without touching the loop.
    EXPECT_EQ(document[L"UsesPing"][L"Own"].asNumber(), 1.0);
    EXPECT_THROW(document[L"UsesLoop"].getElements([](const ScriptRef&) {}), Ui::ScriptError);
}

TEST(ScriptRef, ATemplatesObjectThatNamesATemplateOfItsOwnEndsInAScriptError) {
    // Naming a template is itself a member lookup; a "Templates" object that lacks the name and
    // names a template of its own would otherwise recurse without end.
    const TestDocument document(R"({"Templates": {"'Template": "X"}, "Item": {"'Template": "Y"}})");
    // Item lacks Color, so Y is looked up in Templates. Y is not there, so the template of
    // Templates is wanted, which means looking up X in the same object, which lacks X too and so
    // asks for X again. A limit on the depth ends this.
    DebugCapture capture;
    EXPECT_THROW((void)document[L"Item"][L"Color"], Ui::ScriptError);
    EXPECT_TRUE(capture.contains(L"ScriptError: Templates nested too deep\r\n"));
}

TEST(ScriptRef, LongButFiniteTemplateChainsAreFollowed) {
    std::string templates;
    // Makes T0 to T49, each naming the next. With T50 below, it takes 51 steps from Item to the
    // value: one to T0 and 50 along the chain. A guard against loops must let this through.
    for (int i = 0; i < 50; ++i) {
        templates += "\"T" + std::to_string(i) + "\": {\"'Template\": \"T" + std::to_string(i + 1) + "\"},";
    }
    // Each entry made in the loop ends in a comma, so this last one, written without it, is what
    // closes the list as valid JSON.
    templates += "\"T50\": {\"Deep\": 50}";
    const TestDocument document("{\"Templates\": {" + templates + "}, \"Item\": {\"'Template\": \"T0\"}}");
    EXPECT_EQ(document[L"Item"][L"Deep"].asNumber(), 50.0);
    EXPECT_EQ(document[L"Item"][L"Deep"].path(), L":Item:'Template{T0}:Deep");
}

}  // namespace
