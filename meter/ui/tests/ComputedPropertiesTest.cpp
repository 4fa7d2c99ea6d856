/*
 * Checks properties whose value is worked out from other properties: choice by index, conditional
 * options, and the logic forms Not, And and Or. getKey builds the target property and subscribes
 * an applier to its inputs, so a later setProperty on an input recomputes the target and then runs
 * the target's watchers. Tests read the target through valueOf and count its notifications through
 * countRuns. Inputs that were never set read as their type's default, which is why many tests look
 * at a result before setting anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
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

// The document holds one entry per form under Values, and tests pick them by name. Declaration
// order matters at destruction: connections goes first, then the counters their callbacks write
// to, then the context, and services last of these because the context was given its address.
class ComputedPropertiesTest : public testing::Test {
protected:
    ComputedPropertiesTest()
        : document(R"({
      "Templates": {
        "Recursive": {"'If": {"'Template": "Recursive"}, "Value": true},
        "Candidates": [100, 200]
      },
      "Values": {
        "NoIndex": {"'[]": [10, 20, 30]},
        "Indexed": {"'[]": [10, {"'Bind": "Middle"}, 30], "Index": {"'Bind": "Index"}},
        "BoundList": {"'[]": {"'Bind": "Colors"}, "Index": {"'Bind": "Index"}},
        "TemplateList": {"'[]": {"'Template": "Candidates"}, "Index": 1},
        "NotAList": {"'[]": 5},
        "Options": {"'If": [{"Case": {"'Bind": "A"}, "Value": 1},
                            {"Case": {"'Bind": "B"}, "Value": {"'Bind": "BValue"}},
                            {"Else": 3}]},
        "ElseFirst": {"'If": [{"Else": 7}, {"Case": true, "Value": 8}]},
        "NoMatch": {"'If": [{"Case": false, "Value": 1}, {"Neither": 2}]},
        "Short": {"'If": {"'Bind": "A"}, "Value": 5, "Else": 6},
        "ShortNoElse": {"'If": {"'Bind": "A"}, "Value": true},
        "NotFlag": {"'Not": {"'Bind": "Flag"}},
        "EmptyAnd": {"'And": []},
        "EmptyOr": {"'Or": []},
        "All": {"'And": [{"'Bind": "A"}, {"'Bind": "B"}, true]},
        "Any": {"'Or": [{"'Bind": "A"}, {"'Not": {"'Bind": "B"}}]},
        "AnyBound": {"'Or": {"'Bind": "Flags"}},
        "OrAndIf": {"'Or": [true], "'If": false},
        "AndNotAList": {"'And": 1},
        "Runaway": {"'Template": "Recursive"}
      }
    })") {}

    ScriptRef value(const wchar_t* name) const { return document[L"Values"][name]; }

    template <class T>
    const T& valueOf(const ScriptContextPropertyKey<T>& key) {
        // The lookup result is dereferenced directly, so the key must name a property that exists
        // in its set. Keys from getKey do until the context is reset.
        return *key.propertySet->findProperty(key);
    }

    // Counts notifications from the moment of the call, so the computation done while the key was
    // made is not included. The callback captures the pointer by value, since the local variable
    // is gone when it runs.
    template <class T>
    int* countRuns(const ScriptContextPropertyKey<T>& key) {
        runs.push_back(0);
        int* counter = &runs.back();
        connections.push_back(context.connect(key, [counter] { ++*counter; }));
        return counter;
    }

    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    ScriptContext context{&services};
    // A list, because push_back on it leaves existing elements where they are. Pointers handed out
    // by countRuns would dangle if a vector grew.
    std::list<int> runs;
    std::vector<Ui::ScriptContextOnChangedConnection> connections;
};

TEST_F(ComputedPropertiesTest, AnIndexChoiceWithoutIndexTakesTheFirstCandidate) {
    const auto key = context.getKey<double>(value(L"NoIndex"));
    EXPECT_EQ(key.name, L"#1");  // the target is named before its inputs
    EXPECT_EQ(valueOf(key), 10.0);
}

TEST_F(ComputedPropertiesTest, TheIndexIsTruncatedTowardZero) {
    const auto key = context.getKey<double>(value(L"Indexed"));
    // Truncation and rounding down differ below zero: -0.5 truncates to 0 and picks 10, where
    // rounding down would give -1 and fall outside the list. 1.9 gives 1, not 2.
    const std::vector<std::pair<double, double>> cases = {{1.9, 20.0}, {-0.5, 10.0}, {-0.7, 10.0}, {2.0, 30.0}, {0.2, 10.0}};
    context.setProperty<double>(L"Middle", 20.0);
    for (const auto& [index, expected] : cases) {
        context.setProperty<double>(L"Index", index);
        EXPECT_EQ(valueOf(key), expected) << index;
    }
}

TEST_F(ComputedPropertiesTest, AnIndexOutsideTheCandidatesIsReportedAndGivesTheDefault) {
    const auto key = context.getKey<double>(value(L"Indexed"));
    int* targetRuns = countRuns(key);
    // One past the end, one before the start, a number far beyond any integer type, and a value
    // that is not a number all have to take the same reporting path.
    for (const double index : {3.0, -1.0, 1e300, std::nan("")}) {
        // Puts the target back on a valid 20 first, so the 0 read later must come from the failed
        // choice and not from an earlier pass.
        context.setProperty<double>(L"Index", 1.0);
        context.setProperty<double>(L"Middle", 20.0);
        ASSERT_EQ(valueOf(key), 20.0);
        DebugCapture capture;
        context.setProperty<double>(L"Index", index);
        EXPECT_EQ(valueOf(key), 0.0) << index;
        EXPECT_EQ(capture.text(),
                  L"UiScript: Element ':Values:Indexed' index out of range\r\nScriptError: Index out of range\r\n");
    }
    // Four passes of three settings each give 12. Middle is set to 20 again in the later passes,
    // so setting an equal value notifies too, and so does a recomputation that fails.
    EXPECT_EQ(*targetRuns, 12);
}

TEST_F(ComputedPropertiesTest, CandidatesFollowABoundListAndBoundElements) {
    const auto fromList = context.getKey<DWORD>(value(L"BoundList"));
    int* listRuns = countRuns(fromList);
    DebugCapture capture;  // the bound list is empty at first: index 0 is out of range
    EXPECT_EQ(valueOf(fromList), 0u);
    context.setProperty(L"Colors", boost::container::vector<DWORD>{0x11, 0x22});
    EXPECT_EQ(valueOf(fromList), 0x11u);
    // Both inputs are watched: the choice moves from 0x11 to 0x22 when Index changes, and later to
    // 0x44 when the list is replaced while Index stays 1. With the first setting of Colors that
    // makes three runs.
    context.setProperty<double>(L"Index", 1.0);
    EXPECT_EQ(valueOf(fromList), 0x22u);
    context.setProperty(L"Colors", boost::container::vector<DWORD>{0x33, 0x44, 0x55});
    EXPECT_EQ(valueOf(fromList), 0x44u);
    EXPECT_EQ(*listRuns, 3);

    // Index is still 1 from the steps above, so the new key starts on the bound candidate Middle
    // and follows it from 21 to 22.
    const auto fromElements = context.getKey<double>(value(L"Indexed"));
    context.setProperty<double>(L"Middle", 21.0);
    EXPECT_EQ(valueOf(fromElements), 21.0);
    context.setProperty<double>(L"Middle", 22.0);
    EXPECT_EQ(valueOf(fromElements), 22.0);

    // Index is a literal 1 here, and the candidates [100, 200] come from the template, hence 200.
    EXPECT_EQ(valueOf(context.getKey<double>(value(L"TemplateList"))), 200.0);
}

TEST_F(ComputedPropertiesTest, InputsChangedInOneFreezeRecomputeOnce) {
    const auto key = context.getKey<double>(value(L"Indexed"));
    int* targetRuns = countRuns(key);
    {
        // Three settings of two inputs are held until the guard ends. The applier then sees only
        // the final state, Index 1 and Middle 26, and the watcher runs once.
        ScriptContext::FreezeGuard guard(context);
        context.setProperty<double>(L"Index", 1.0);
        context.setProperty<double>(L"Middle", 25.0);
        context.setProperty<double>(L"Middle", 26.0);
    }
    EXPECT_EQ(valueOf(key), 26.0);
    EXPECT_EQ(*targetRuns, 1);
}

TEST_F(ComputedPropertiesTest, CandidatesMustBeAListOrABinding) {
    DebugCapture capture;
    // A plain 5 is neither a JSON array nor a form that leads to a list, so key creation itself
    // throws and no default is used.
    EXPECT_THROW(context.getKey<double>(value(L"NotAList")), ScriptError);
    EXPECT_EQ(capture.text(), L"ScriptError: Not a binding\r\n");
}

TEST_F(ComputedPropertiesTest, TheFirstApplyingOptionWins) {
    const auto key = context.getKey<double>(value(L"Options"));
    int* targetRuns = countRuns(key);
    EXPECT_EQ(valueOf(key), 3.0);  // nothing true yet: the Else
    {
        ScriptContext::FreezeGuard guard(context);
        // A and B become true together. Both cases now apply, and the earlier one in the array
        // gives 1.
        context.setProperty(L"A", true);
        context.setProperty(L"B", true);
    }
    EXPECT_EQ(valueOf(key), 1.0);
    EXPECT_EQ(*targetRuns, 1);
    // A change of an option that is not chosen still runs the applier and the target's watchers.
    context.setProperty<double>(L"BValue", 9.0);
    EXPECT_EQ(valueOf(key), 1.0);
    EXPECT_EQ(*targetRuns, 2);
    // With A false the second case applies, as B is still true, and its value is the 9 that BValue
    // was given while it was not chosen.
    context.setProperty(L"A", false);
    EXPECT_EQ(valueOf(key), 9.0);

    // Options are tried strictly in array order, so an Else at the front hides the true case
    // behind it: 7, not 8.
    EXPECT_EQ(valueOf(context.getKey<double>(value(L"ElseFirst"))), 7.0);
}

TEST_F(ComputedPropertiesTest, NoMatchingOptionGivesTheDefault) {
    const auto color = context.getKey<DWORD>(value(L"NoMatch"));
    // The first option's case is false and the second has neither Case nor Else, so nothing
    // applies and the color is the default 0.
    EXPECT_EQ(valueOf(color), 0u);
    const auto flag = context.getKey<bool>(value(L"ShortNoElse"));
    EXPECT_FALSE(valueOf(flag));
    int* flagRuns = countRuns(flag);
    context.setProperty(L"A", true);
    EXPECT_TRUE(valueOf(flag));
    // Going back to false must restore the default rather than keep the earlier true.
    context.setProperty(L"A", false);
    EXPECT_FALSE(valueOf(flag));
    EXPECT_EQ(*flagRuns, 2);
}

TEST_F(ComputedPropertiesTest, TheShortFormIsOneCaseAndAnElse) {
    const auto key = context.getKey<double>(value(L"Short"));
    // The short form puts the condition directly under 'If, with Value and Else beside it. A is
    // unset and so false, which selects Else, 6.
    EXPECT_EQ(valueOf(key), 6.0);
    context.setProperty(L"A", true);
    EXPECT_EQ(valueOf(key), 5.0);
}

TEST_F(ComputedPropertiesTest, LogicValues) {
    // The empty cases follow the usual logic rules: And over nothing is true, Or over nothing is
    // false.
    EXPECT_TRUE(valueOf(context.getKey<bool>(value(L"EmptyAnd"))));
    EXPECT_FALSE(valueOf(context.getKey<bool>(value(L"EmptyOr"))));
    // The value carries both 'Or and 'If, and the two disagree. True shows that 'Or is tried
    // before 'If.
    EXPECT_TRUE(valueOf(context.getKey<bool>(value(L"OrAndIf"))));

    const auto notFlag = context.getKey<bool>(value(L"NotFlag"));
    EXPECT_TRUE(valueOf(notFlag));
    context.setProperty(L"Flag", true);
    EXPECT_FALSE(valueOf(notFlag));

    const auto all = context.getKey<bool>(value(L"All"));
    const auto any = context.getKey<bool>(value(L"Any"));
    // With A and B both unset, All fails on A, while Any holds through its second input, the
    // negation of B.
    EXPECT_FALSE(valueOf(all));
    EXPECT_TRUE(valueOf(any));  // not B
    int* allRuns = countRuns(all);
    {
        ScriptContext::FreezeGuard guard(context);
        context.setProperty(L"A", true);
        context.setProperty(L"B", true);
    }
    EXPECT_TRUE(valueOf(all));
    EXPECT_TRUE(valueOf(any));
    EXPECT_EQ(*allRuns, 1);
    // Now A is false and B true: All lacks A, and Any has neither A nor a false B, so both are
    // false.
    context.setProperty(L"A", false);
    EXPECT_FALSE(valueOf(all));
    EXPECT_FALSE(valueOf(any));

    const auto anyBound = context.getKey<bool>(value(L"AnyBound"));
    // An unset bound list is empty, so this gives the same false as a literal empty Or.
    EXPECT_FALSE(valueOf(anyBound));
    context.setProperty(L"Flags", boost::container::vector<bool>{false, true});
    EXPECT_TRUE(valueOf(anyBound));

    EXPECT_THROW(context.getKey<bool>(value(L"AndNotAList")), ScriptError);
}

TEST_F(ComputedPropertiesTest, AnonymousNamesFollowReadingOrder) {
    const auto key = context.getKey<double>(value(L"NoIndex"));
    // Target #1, the absent Index #2, the three candidates #3 to #5.
    EXPECT_EQ(key.name, L"#1");
    // makeUniqueName draws from the same counter as the anonymous keys, so the next number shows
    // how many names the key used up.
    EXPECT_EQ(context.makeUniqueName(), L"#6");
}

// The template's condition is the template itself, so resolving it never reaches a literal. A
// depth bound turns that into an exception instead of endless recursion.
TEST_F(ComputedPropertiesTest, AValueThatContainsItselfThroughATemplateIsAScriptError) {
    DebugCapture capture;
    EXPECT_THROW(context.getKey<bool>(value(L"Runaway")), ScriptError);
    EXPECT_TRUE(capture.contains(L"ScriptError: Script values nested too deep\r\n"));
    // The context is still usable afterwards.
    EXPECT_TRUE(valueOf(context.getKey<bool>(value(L"EmptyAnd"))));
}

TEST_F(ComputedPropertiesTest, ResetReleasesTheAppliers) {
    const auto notFlag = context.getKey<bool>(value(L"NotFlag"));
    // Built by hand to look at the input's listeners: bound names are stored in properties() with
    // a leading "$". The single listener is the applier of the Not value, as the test connects
    // nothing itself.
    const ScriptContextPropertyKey<bool> flag{L"$Flag", &context.properties()};
    EXPECT_EQ(flag.propertySet->getListeners(flag).size(), 1u);
    // Afterwards the anonymous target is gone, and setting Flag again gives a property without
    // listeners, so no old applier can run on a removed target.
    context.reset();
    const auto again = context.setProperty(L"Flag", true);
    EXPECT_TRUE(again.propertySet->getListeners(again).empty());
    EXPECT_EQ(context.properties().findProperty(notFlag), nullptr);
}

}  // namespace
