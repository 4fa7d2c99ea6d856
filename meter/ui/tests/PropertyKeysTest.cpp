/*
 * Checks how a script value turns into a property key and how named properties and resources are
 * installed. getKey tries the forms in a fixed order: a binding leads to a shared "$" name in
 * properties(), a resource to its own name in resources(), and literals and absent values to a new
 * "#" name. applyResourceSet fills the resource set from a document object, and executeSetProperty
 * writes one named property from a type name and a value. Tests often call makeUniqueName at the
 * end, because its number shows whether anonymous names were used up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/ui/ScriptContext.h"
#include "meter/ui/tests/ScriptTestSupport.h"
#include "platform/kernel/Debug.h"

namespace {

using platform::kernel::DebugCapture;
using Ui::ScriptContext;
using Ui::ScriptContextPropertyKey;
using Ui::ScriptError;
using Ui::ScriptRef;

// Reads the current value out of the key's own set, so calling it again after a change shows the
// new value. On a miss the key's name is printed, since one test may read many keys.
template <class T>
const T& valueOf(const ScriptContextPropertyKey<T>& key) {
    const T* value = key.propertySet->findProperty(key);
    EXPECT_NE(value, nullptr) << platform::kernel::toUtf8(key.name);
    return *value;
}

class PropertyKeysTest : public testing::Test {
protected:
    // The text is a parameter so that a derived fixture can supply its own document while sharing
    // the helpers and the context.
    explicit PropertyKeysTest(const char* text = R"({
      "Templates": {"Bound": {"'Bind": "FromTemplate"}},
      "Sets": {
        "Base": {"Fore": {"Type": "Color", "Value": 255}, "Levels": {"Type": "Number[]", "Value": [1, 2]},
                 "Status": {"Type": "PowerStatus", "Value": "anything"}},
        "Scheme": {"Fore": {"Type": "Color", "Value": 65280}},
        "Ordered": {"b": {"Type": "Number", "Value": 1}, "a": {"Type": "Bogus", "Value": 2}},
        "Untyped": {"x": {"Value": 1}},
        "NotAnObject": 3
      },
      "Values": {
        "Absent": null,
        "Bind": {"'Bind": "Shared"},
        "BindNumber": {"'Bind": 12},
        "BindAndResource": {"'Bind": "Winner", "'Resource": "Fore"},
        "ResourceAndIf": {"'Resource": "Fore", "'If": true, "Value": 1},
        "Fore": {"'Resource": "Fore"},
        "Missing": {"'Resource": "Nowhere"},
        "ForeAsNumber": {"'Resource": "Fore"},
        "ViaTemplate": {"'Template": "Bound"},
        "Literal": 16711680,
        "NotANumber": "twelve",
        "Status": 5,
        "Formatter": "%d",
        "Stamp": 1234
      }
    })")
        : document(text) {}

    ScriptRef value(const wchar_t* name) const { return document[L"Values"][name]; }
    void applySet(const wchar_t* name) { context.applyResourceSet(document[L"Sets"][name]); }

    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    ScriptContext context{&services};
};

TEST_F(PropertyKeysTest, AbsentValuesAreAnonymousPropertiesHoldingTheDefault) {
    // The caller's default is used because the name does not occur under Values.
    const auto first = context.getKey<DWORD>(value(L"Nothing"), DWORD(0x123456));
    const auto second = context.getKey<double>(value(L"Nothing"));
    EXPECT_EQ(first.name, L"#1");
    EXPECT_EQ(first.propertySet, &context.properties());
    EXPECT_EQ(valueOf(first), 0x123456u);
    EXPECT_EQ(second.name, L"#2");
    EXPECT_EQ(valueOf(second), 0.0);
    // JSON null is present: a literal, which a Number parser does not accept.
    DebugCapture capture;
    // The default 7 is for absent values. Null counts as a literal that fails to parse, so the
    // result is the parser's 0 and a message.
    const auto null = context.getKey<double>(value(L"Absent"), 7.0);
    EXPECT_EQ(valueOf(null), 0.0);
    EXPECT_EQ(capture.text(), L"UiScript: Not a number\r\n");
}

TEST_F(PropertyKeysTest, BindingsAreSharedAndTheFirstBindersDefaultWins) {
    const auto first = context.getKey<DWORD>(value(L"Bind"), DWORD(5));
    // The property already exists with 5, so this call finds it and its default 9 has no effect.
    const auto second = context.getKey<DWORD>(value(L"Bind"), DWORD(9));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.name, L"$Shared");
    EXPECT_EQ(valueOf(first), 5u);
    // A binding takes no anonymous name.
    EXPECT_EQ(context.makeUniqueName(), L"#1");
    // A screen parameter of the same name is the same property.
    context.setProperty<DWORD>(L"Shared", 42);
    EXPECT_EQ(valueOf(second), 42u);
}

TEST_F(PropertyKeysTest, ABindingToANameNotSetYetReadsTheDefaultAndFollowsTheFirstSetting) {
    // Making the key creates the property at once, so there is something to connect to before
    // anyone sets Shared. The later setting changes that same property, and the callback runs.
    const auto key = context.getKey<DWORD>(value(L"Bind"));
    int runs = 0;
    const auto connection = context.connect(key, [&] { ++runs; });
    EXPECT_EQ(valueOf(key), 0u);
    context.setProperty<DWORD>(L"Shared", 0xFF);
    EXPECT_EQ(valueOf(key), 0xFFu);
    EXPECT_EQ(runs, 1);
}

TEST_F(PropertyKeysTest, BindTextsMustBeTexts) {
    DebugCapture capture;
    // A 'Bind that is present but not a text is an error and does not fall through to the other
    // forms. No anonymous name is used up, as the check further down shows.
    EXPECT_THROW(context.getKey<double>(value(L"BindNumber")), ScriptError);
    EXPECT_EQ(capture.text(),
              L"UiScript: Element ':Values:BindNumber:'Bind' not present or wrong type\r\n"
              L"ScriptError: Element not present or wrong type\r\n");
    EXPECT_EQ(context.makeUniqueName(), L"#1");
}

TEST_F(PropertyKeysTest, ResourcesAreReadWhereTheyAreAndFollowEveryInstallation) {
    applySet(L"Base");
    const auto fore = context.getKey<DWORD>(value(L"Fore"));
    EXPECT_EQ(fore.name, L"Fore");
    // The key points straight at the resource instead of at a copy in properties(), which is why a
    // later set with the same name reaches it.
    EXPECT_EQ(fore.propertySet, &context.resources());
    EXPECT_EQ(valueOf(fore), 255u);
    int runs = 0;
    const auto connection = context.connect(fore, [&] { ++runs; });
    // Installing a second set writes over Fore in place: 255 becomes 65280 and the existing
    // connection sees it.
    applySet(L"Scheme");
    EXPECT_EQ(valueOf(fore), 65280u);
    EXPECT_EQ(runs, 1);
    applySet(L"Base");  // three resources under one freeze: one call
    EXPECT_EQ(runs, 2);
}

TEST_F(PropertyKeysTest, AMissingResourceOrOneOfAnotherTypeIsNotFound) {
    applySet(L"Base");
    DebugCapture capture;
    EXPECT_THROW(context.getKey<DWORD>(value(L"Missing")), ScriptError);
    // Fore exists, but as a color. The lookup goes by type as well as name, so asking for a number
    // ends in the same error as an unknown name.
    EXPECT_THROW(context.getKey<double>(value(L"ForeAsNumber")), ScriptError);
    EXPECT_EQ(capture.count(L"ScriptError: Resource not found\r\n"), 2u);
    EXPECT_EQ(context.makeUniqueName(), L"#1");
}

TEST_F(PropertyKeysTest, FormsAreTriedInOrder) {
    applySet(L"Base");
    // This value carries both forms and the binding wins. The next one shows a resource winning
    // over a condition, and the last that a template is followed to the value it names, whose
    // binding then gives the key.
    EXPECT_EQ(context.getKey<DWORD>(value(L"BindAndResource")).name, L"$Winner");
    EXPECT_EQ(context.getKey<DWORD>(value(L"ResourceAndIf")).name, L"Fore");
    EXPECT_EQ(context.getKey<DWORD>(value(L"ViaTemplate")).name, L"$FromTemplate");
}

TEST_F(PropertyKeysTest, LiteralsAreParsedIntoAnonymousProperties) {
    const auto color = context.getKey<DWORD>(value(L"Literal"));
    EXPECT_EQ(color.name, L"#1");
    // 16711680 is 0xFF0000, so the number is taken over as the color without change.
    EXPECT_EQ(valueOf(color), 0xFF0000u);
    DebugCapture capture;
    // As with null, a literal of the wrong kind gives 0 and a message; the default 3 passed here
    // is not used.
    EXPECT_EQ(valueOf(context.getKey<double>(value(L"NotANumber"), 3.0)), 0.0);
    EXPECT_EQ(capture.text(), L"UiScript: Not a number\r\n");
    // Types without a literal form take their default whatever the value holds.
    EXPECT_EQ(valueOf(context.getKey<PowerStatus>(value(L"Status"))), PowerStatus(0));
    EXPECT_TRUE(valueOf(context.getKey<Ui::NumberFormatter>(value(L"Formatter"))).empty());
    EXPECT_EQ(valueOf(context.getKey<CTimeStamp>(value(L"Stamp"))), CTimeStamp());
    // A Script property holds a reference to the value itself.
    const auto script = context.getKey<ScriptRef>(value(L"Literal"));
    // The path leads back to the place in the document, and the number can still be read through
    // the reference.
    EXPECT_EQ(valueOf(script).path(), L":Values:Literal");
    EXPECT_EQ(valueOf(script).asNumber(), 16711680.0);
}

TEST_F(PropertyKeysTest, ResourceSetsInstallInMemberNameOrderUnderOneFreeze) {
    DebugCapture capture;
    // The document writes "b" before "a", but members are visited in name order, so the unknown
    // type of "a" stops the installation first.
    EXPECT_THROW(applySet(L"Ordered"), ScriptError);
    // "a" comes first and fails, so "b" is never installed.
    EXPECT_TRUE(capture.contains(L"ScriptError: UiScriptContext: Unknown resource type\r\n"));
    // Built by hand, since getKey would throw for a resource that is missing.
    const ScriptContextPropertyKey<double> b{L"b", &context.resources()};
    EXPECT_EQ(context.resources().findProperty(b), nullptr);

    // Emptied between the cases so that each message must come from its own call.
    capture.clear();
    EXPECT_THROW(applySet(L"Untyped"), ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Element ':Sets:Untyped:x:Type' not present or wrong type\r\n"));
    capture.clear();
    EXPECT_THROW(applySet(L"NotAnObject"), ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Element ':Sets:NotAnObject' not present or wrong type\r\n"));
}

TEST_F(PropertyKeysTest, ResourceValuesAreLiteralsOnly) {
    applySet(L"Base");
    const ScriptContextPropertyKey<boost::container::vector<double>> levels{L"Levels", &context.resources()};
    // A "Number[]" resource is one property holding the whole list, not a property per element.
    EXPECT_EQ(valueOf(levels), (boost::container::vector<double>{1, 2}));
    const ScriptContextPropertyKey<PowerStatus> status{L"Status", &context.resources()};
    // The set gives this resource a text as its value. Its type has no literal form, so it is
    // installed with the default.
    EXPECT_EQ(valueOf(status), PowerStatus(0));
}

// Runs on a smaller document of its own, with bindings to use as sources and plain values to use
// as literals.
class SetPropertyTest : public PropertyKeysTest {
protected:
    SetPropertyTest()
        : PropertyKeysTest(R"({"Values": {"Bound": {"'Bind": "Source"}, "Ghost": {"'Bind": "Ghost"},
                                        "List": [1, 2, 3], "NotAList": 4, "Nine": 9}})") {}
};

TEST_F(SetPropertyTest, SetsNamedPropertiesFromLiteralsAndCopiesOfOthers) {
    context.setProperty<double>(L"Source", 1.0);
    // The name is given without the "$" that the stored property has, and the type name decides
    // how the value is read. Source must be set before this call, as its value at that moment is
    // what gets copied.
    context.executeSetProperty(L"Target", L"Number", value(L"Bound"));
    const ScriptContextPropertyKey<double> target{L"$Target", &context.properties()};
    EXPECT_EQ(valueOf(target), 1.0);
    // The copy is taken once.
    context.setProperty<double>(L"Source", 2.0);
    EXPECT_EQ(valueOf(target), 1.0);
    // A binding to a name that does not exist creates it with the default first.
    context.executeSetProperty(L"Target", L"Number", value(L"Ghost"));
    EXPECT_EQ(valueOf(target), 0.0);
    EXPECT_EQ(valueOf(ScriptContextPropertyKey<double>{L"$Ghost", &context.properties()}), 0.0);

    int runs = 0;
    const auto connection = context.connect(target, [&] { ++runs; });
    // Setting an existing property by name keeps its listeners, so the watcher connected just
    // above runs once.
    context.executeSetProperty(L"Target", L"Number", value(L"Nine"));
    EXPECT_EQ(valueOf(target), 9.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(SetPropertyTest, ArrayTypesReadWholeJsonArrays) {
    context.executeSetProperty(L"List", L"Number[]", value(L"List"));
    const ScriptContextPropertyKey<boost::container::vector<double>> list{L"$List", &context.properties()};
    EXPECT_EQ(valueOf(list), (boost::container::vector<double>{1, 2, 3}));
    DebugCapture capture;
    // Here the value must itself be a JSON array; a single 4 is not taken as a list of one.
    EXPECT_THROW(context.executeSetProperty(L"List", L"Number[]", value(L"NotAList")), ScriptError);
    EXPECT_EQ(capture.text(),
              L"UiScript: Element ':Values:NotAList' not array\r\nScriptError: Element not array\r\n");
    // The failed call does not leave the old {1, 2, 3} in place: the property is empty afterwards.
    EXPECT_TRUE(valueOf(list).empty());
}

TEST_F(SetPropertyTest, TypeNamesMatchExactly) {
    // Matching is exact: another letter case, a plural or a space before the brackets all make an
    // unknown type.
    for (const wchar_t* name : {L"number", L"Numbers", L"", L"Number []"}) {
        DebugCapture capture;
        EXPECT_THROW(context.executeSetProperty(L"X", name, value(L"Nine")), ScriptError);
        EXPECT_EQ(capture.text(), L"ScriptError: UiScriptContext: Unknown property type\r\n");
    }
    // These names are in table order. The single types fill positions 0 to 10 and their list forms
    // follow in the same order 11 further on, so Number is at 5 and Number[] at 16. A type added
    // or moved in one half must be matched in the other.
    const std::vector<std::wstring> names = {L"Script",     L"String",     L"Font",   L"PowerStatus",
                                             L"Command",    L"Number",     L"Color",  L"Bool",
                                             L"TextFormat", L"NumberFormatter", L"TimeStamp"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(ScriptContext::PropertyTypeTable[i].name, names[i]);
        EXPECT_EQ(ScriptContext::PropertyTypeTable[i + 11].name, names[i] + L"[]");
        // The resource table is checked for its list half, which has to line up with the property
        // table.
        EXPECT_EQ(ScriptContext::ResourceTypeTable[i + 11].name, names[i] + L"[]");
    }
}

}  // namespace
