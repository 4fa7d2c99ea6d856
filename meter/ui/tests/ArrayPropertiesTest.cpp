/*
 * Checks how a script value becomes an array key, and how the list behind that key is read and
 * watched. makeArrayKey answers a JSON array with a list of element keys and a binding with one
 * key for the whole list. getArray gives the same kind of view for both forms, and connectArray
 * ties one callback to whatever the key covers, optionally together with a number property. The
 * tests then change properties by name or by key and compare the elements and the count of
 * callback runs.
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
using Ui::ScriptContextArrayPropertyKey;
using Ui::ScriptError;
using Ui::ScriptRef;

// Copies the view through its iterators into a plain vector, so lists from either key form compare
// with one expected vector.
template <class T>
std::vector<T> elements(const Ui::ScriptContextArrayProperty<T>& view) {
    return std::vector<T>(view.begin(), view.end());
}

// Member order matters: context is built with the address of services, so services has to exist
// before it and is destroyed after it.
class ArrayPropertiesTest : public testing::Test {
protected:
    ArrayPropertiesTest()
        : document(R"({
      "Templates": {"Levels": [1, 2], "MoreLevels": {"'Template": "Levels"}},
      "Values": {
        "Mixed": [5, {"'Bind": "X"}, 7],
        "Bound": {"'Bind": "Grid"},
        "Empty": [],
        "Templated": {"'Template": "MoreLevels"},
        "Number": 3,
        "Resource": {"'Resource": "Levels"},
        "Missing": {"'Resource": "Nowhere"}
      },
      "Sets": {"Base": {"Levels": {"Type": "Number[]", "Value": [4, 5, 6]}}}
    })") {}

    ScriptRef value(const wchar_t* name) const { return document[L"Values"][name]; }

    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    ScriptContext context{&services};
    int runs = 0;
};

TEST_F(ArrayPropertiesTest, AJsonArrayGivesOneKeyPerElement) {
    const ScriptContextArrayPropertyKey<double> key = context.makeArrayKey<double>(value(L"Mixed"));
    // Alternative 1 of the key holds one property key per element; alternative 0 is a single key
    // for the whole list.
    ASSERT_EQ(key.which(), 1);
    // X has no value yet, so the bound middle element reads the Number default: {5, 0, 7}.
    EXPECT_EQ(elements(context.getArray(key)), (std::vector<double>{5, 0, 7}));
    const auto connection = context.connectArray<double>([&] { ++runs; }, key);
    context.setProperty<double>(L"X", 6);
    EXPECT_EQ(elements(context.getArray(key)), (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(runs, 1);
}

// A list of three element keys plus a number could mean four subscriptions; connectArray uses one
// id for all of them, which is what lets a freeze merge their changes into one call.
TEST_F(ArrayPropertiesTest, OneSubscriptionCoversEveryElementAndTheNumber) {
    const auto key = context.makeArrayKey<double>(value(L"Mixed"));
    const auto selected = context.setProperty<double>(L"Selected", 0);
    const auto connection = context.connectArray<double>([&] { ++runs; }, key, selected);
    const auto& keys = boost::get<boost::container::vector<Ui::ScriptContextPropertyKey<double>>>(key);
    {
        // The callback is held back until the guard is destroyed at the closing brace, so three
        // changes made here count as one run. The count is therefore read after the block.
        ScriptContext::FreezeGuard guard(context);
        context.setValue(keys[0], 50.0);
        context.setValue(keys[2], 70.0);
        context.setValue(selected, 2.0);
    }
    EXPECT_EQ(runs, 1);
    context.setValue(selected, 1.0);
    EXPECT_EQ(runs, 2);
    // Every element property and the number carry the one id.
    for (const auto& element : keys) {
        // Comparing with a one-entry vector also rules out the same id being listed twice on one
        // element.
        EXPECT_EQ(element.propertySet->getListeners(element), std::vector<int>{connection.id()});
    }
}

TEST_F(ArrayPropertiesTest, ABindingGivesOneWholeListProperty) {
    const auto key = context.makeArrayKey<double>(value(L"Bound"));
    ASSERT_EQ(key.which(), 0);
    // An unset binding is a list of size 0, not an error.
    EXPECT_EQ(context.getArray(key).size(), 0);  // created empty until a screen sets it
    const auto connection = context.connectArray<double>([&] { ++runs; }, key);
    // Replacing the list reaches the key made earlier, because the binding and the name Grid lead
    // to the same property. Two replacements give two runs, even though the length drops from 3 to
    // 1.
    context.setProperty(L"Grid", boost::container::vector<double>{1, 2, 3});
    EXPECT_EQ(elements(context.getArray(key)), (std::vector<double>{1, 2, 3}));
    context.setProperty(L"Grid", boost::container::vector<double>{9});
    EXPECT_EQ(elements(context.getArray(key)), (std::vector<double>{9}));
    EXPECT_EQ(runs, 2);
}

TEST_F(ArrayPropertiesTest, ResourcesAndTemplatesAreLists) {
    // The set has to be installed before the key is made: a resource name that is not found
    // throws, as "Missing" does below.
    context.applyResourceSet(document[L"Sets"][L"Base"]);
    const auto resource = context.makeArrayKey<double>(value(L"Resource"));
    EXPECT_EQ(elements(context.getArray(resource)), (std::vector<double>{4, 5, 6}));
    EXPECT_THROW(context.makeArrayKey<double>(value(L"Missing")), ScriptError);

    std::vector<std::wstring> paths;
    // The value names MoreLevels, which is itself a template reference to Levels, so both hops are
    // followed before the elements [1, 2] are reached. The paths record each hop and end in the
    // element index.
    const auto templated = context.makeArrayKey<ScriptRef>(value(L"Templated"));
    for (const ScriptRef& element : context.getArray(templated)) {
        paths.push_back(element.path());
    }
    EXPECT_EQ(paths, (std::vector<std::wstring>{L":Values:Templated:'Template{MoreLevels}:'Template{Levels}[0]",
                                                L":Values:Templated:'Template{MoreLevels}:'Template{Levels}[1]"}));
}

TEST_F(ArrayPropertiesTest, AnEmptyArrayHasNoElementsAndSubscribesOnlyToTheNumber) {
    const auto key = context.makeArrayKey<double>(value(L"Empty"));
    EXPECT_EQ(context.getArray(key).size(), 0);
    const auto selected = context.setProperty<double>(L"Selected", 0);
    // With no element keys the subscription rests on the number alone, so one change of Selected
    // gives one run.
    const auto connection = context.connectArray<double>([&] { ++runs; }, key, selected);
    context.setValue(selected, 1.0);
    EXPECT_EQ(runs, 1);
}

TEST_F(ArrayPropertiesTest, AnythingElseIsNotABinding) {
    for (const wchar_t* name : {L"Number", L"Absent"}) {
        // A fresh capture per pass keeps the exact text comparison from seeing the previous pass's
        // message.
        DebugCapture capture;
        EXPECT_THROW(context.makeArrayKey<double>(value(name)), ScriptError);
        EXPECT_EQ(capture.text(), L"ScriptError: Not a binding\r\n");
    }
}

TEST_F(ArrayPropertiesTest, ReadingOutsideTheListIsAScriptError) {
    const auto key = context.makeArrayKey<double>(value(L"Mixed"));
    const auto view = context.getArray(key);
    // Index 2 is the last valid one of three elements; 3 and -1 both throw, and the message names
    // the index and the count.
    EXPECT_EQ(view[2], 7.0);
    DebugCapture capture;
    EXPECT_THROW(view[3], ScriptError);
    EXPECT_THROW(view[-1], ScriptError);
    EXPECT_TRUE(capture.contains(L"UiScript: Index 3 out of range (3 elements)\r\n"));
}

TEST_F(ArrayPropertiesTest, AnExistingConnectionCanWatchAnotherList) {
    const auto selected = context.setProperty<double>(L"Selected", 0);
    // The callback is given here, and the connectArray call below passes this connection instead
    // of a second callback. Setting Grid then runs the same lambda, while Selected never changes,
    // so the count is 1.
    const auto connection = context.connect(selected, [&] { ++runs; });
    const auto options = context.makeArrayKey<double>(value(L"Bound"));
    context.connectArray<double>(connection, options);
    context.setProperty(L"Grid", boost::container::vector<double>{1});
    EXPECT_EQ(runs, 1);
}

}  // namespace
