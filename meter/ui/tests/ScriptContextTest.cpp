/*
 * Checks how a script context stores typed properties and tells subscribers about changes. Setting
 * a value marks the subscriptions listed on that property as pending; they run at once, or when
 * the outermost freeze guard ends. Connection handles own their subscriptions, so much of the
 * testing concerns handles that are dropped, moved or replaced, even from inside a callback. The
 * rest covers resets, the separation of names, types and sets, stable addresses, default values,
 * and the checks that stop on inconsistent use.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/core/FatalPolicy.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/tests/ScriptTestSupport.h"

namespace {

using Ui::ScriptContext;
using Ui::ScriptContextOnChangedConnection;
using Ui::ScriptContextPropertyKey;
using Ui::ScriptPropertySet;

class ScriptContextTest : public testing::Test {
protected:
    // Returns a key whose stored name has a $ in front, so A becomes $A; keys built by hand must
    // include that prefix.
    ScriptContextPropertyKey<double> number(const wchar_t* name, double value = 0.0) {
        return context.setProperty<double>(name, value);
    }

    // A subscription that logs its name when called.
    ScriptContextOnChangedConnection watch(const std::string& name, const ScriptContextPropertyKey<double>& key) {
        // Copies the name, since the parameter is gone by the time the callback runs. The log is
        // reached through the fixture, which must outlive the subscription.
        return context.connect(key, [this, name] { calls.push_back(name); });
    }

    scripttest::RecordingUiServices services;
    ScriptContext context{&services};
    std::vector<std::string> calls;
};

TEST_F(ScriptContextTest, AValueSetOutsideAFreezeNotifiesAtOnce) {
    const auto a = number(L"A");
    // The handle has to be kept in a variable: destroying it ends the subscription, and nothing
    // would be logged.
    const auto connection = watch("a", a);
    EXPECT_TRUE(calls.empty());  // a subscription never calls back when it is made
    context.setValue(a, 2.0);
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    // No comparison with the old value: the same value notifies again.
    context.setValue(a, 2.0);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(*a.propertySet->findProperty(a), 2.0);
}

TEST_F(ScriptContextTest, OneNotificationPerSubscriberPerFreeze) {
    const auto a = number(L"A");
    const auto b = number(L"B");
    const auto connection = watch("ab", a);
    // The same subscription now listens to both properties, so changes to either share one pending
    // call.
    context.addListener(connection, b);
    {
        ScriptContext::FreezeGuard outer(context);
        {
            // The end of this guard must not notify, because the outer one still holds the context
            // frozen. Four values are set on two properties in all, and a single call follows at
            // the end of the outer guard.
            ScriptContext::FreezeGuard inner(context);
            context.setValue(a, 1.0);
            context.setValue(a, 2.0);
        }
        context.setValue(a, 3.0);
        context.setValue(b, 4.0);
        EXPECT_TRUE(calls.empty());
    }
    EXPECT_EQ(calls, std::vector<std::string>{"ab"});
}

TEST_F(ScriptContextTest, PendingSubscriptionsRunInAscendingConnectionOrder) {
    const auto a = number(L"A");
    const auto b = number(L"B");
    std::vector<ScriptContextOnChangedConnection> connections;
    for (const char* name : {"1", "2", "3", "4", "5"}) {
        // Subscriptions 3 and 5 listen to A and the others to B, so setting A leaves gaps between
        // the ids that are due.
        connections.push_back(watch(name, std::string(name) == "3" || std::string(name) == "5" ? a : b));
    }
    {
        ScriptContext::FreezeGuard guard(context);
        context.setValue(a, 1.0);  // subscribers 5 and 3 become pending
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"3", "5"}));
}

TEST_F(ScriptContextTest, ACallbackThatSetsAValueRunsItsSubscribersBeforeTheWalkGoesOn) {
    const auto a = number(L"A");
    const auto b = number(L"B");
    const auto first = context.connect(a, [&] {
        calls.push_back("first");
        // Runs while the walk over A's subscribers is under way. The freeze has ended by then, so
        // setting B notifies its subscriber before this call returns, ahead of the second
        // subscriber of A.
        context.setValue(b, 5.0);
    });
    const auto onB = watch("b", b);
    const auto second = watch("second", a);
    {
        ScriptContext::FreezeGuard guard(context);
        context.setValue(a, 1.0);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "b", "second"}));
}

TEST_F(ScriptContextTest, DisconnectingDropsPendingCalls) {
    const auto a = number(L"A");
    // Both handles are declared before the callback is made, because it captures them by reference
    // and releases them.
    ScriptContextOnChangedConnection first;
    ScriptContextOnChangedConnection later;
    first = context.connect(a, [&] {
        calls.push_back("first");
        // The later subscription is already pending when the first one runs, so disconnecting must
        // remove it from the current walk as well as from the property's listeners.
        later.disconnect();
        first.disconnect();  // releasing itself: this call still runs to its end
        calls.push_back("first done");
    });
    later = watch("later", a);
    {
        ScriptContext::FreezeGuard guard(context);
        context.setValue(a, 1.0);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "first done"}));

    calls.clear();
    ScriptContextOnChangedConnection pending = watch("pending", a);
    {
        ScriptContext::FreezeGuard guard(context);
        context.setValue(a, 2.0);
        // Here the release happens while still frozen, before any walk begins; the pending call
        // must be gone when the guard ends.
        pending.disconnect();
    }
    EXPECT_TRUE(calls.empty());
    // Disconnecting also takes the id off the property's own list, so later changes find no stale
    // listener.
    EXPECT_TRUE(a.propertySet->getListeners(a).empty());
}

TEST_F(ScriptContextTest, ACallbackMayReplaceItsOwnConnection) {
    const auto a = number(L"A");
    ScriptContextOnChangedConnection connection;
    int generation = 0;
    connection = context.connect(a, [&] {
        calls.push_back("generation " + std::to_string(generation++));
        // Assigning to the handle ends the subscription whose callback is running. The new
        // subscription must not be called for the change that caused it: the first set logs
        // generation 0 alone, the second logs the replacement.
        connection = watch("replacement", a);
    });
    context.setValue(a, 1.0);
    context.setValue(a, 2.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"generation 0", "replacement"}));
}

TEST_F(ScriptContextTest, ConnectionHandlesMoveAndReleaseTheirSubscription) {
    const auto a = number(L"A");
    ScriptContextOnChangedConnection empty;
    // An empty handle has the id -2 and no context, and a handle that has been moved from returns
    // to the same state below.
    EXPECT_EQ(empty.id(), -2);
    EXPECT_EQ(empty.context(), nullptr);

    ScriptContextOnChangedConnection target = watch("target", a);
    ScriptContextOnChangedConnection source = watch("source", a);
    const int sourceId = source.id();
    target = std::move(source);  // the target's old subscription ends
    EXPECT_EQ(target.id(), sourceId);
    EXPECT_EQ(source.context(), nullptr);
    EXPECT_EQ(source.id(), -2);
    context.setValue(a, 1.0);
    EXPECT_EQ(calls, std::vector<std::string>{"source"});

    ScriptContextOnChangedConnection moved(std::move(target));
    {
        // The subscription passes into a handle that dies at the end of this block, which ends it;
        // the two handles it was moved out of must not keep it alive.
        ScriptContextOnChangedConnection dropped(std::move(moved));
    }
    calls.clear();
    context.setValue(a, 2.0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(a.propertySet->getListeners(a).empty());
}

TEST_F(ScriptContextTest, AddingTheSameConnectionTwiceListsItOnce) {
    const auto a = number(L"A");
    const auto connection = watch("a", a);
    context.addListener(connection, a);
    // Without this check for duplicates a single change would find the same id twice in the list.
    EXPECT_EQ(a.propertySet->getListeners(a), std::vector<int>{connection.id()});
    context.setValue(a, 1.0);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ScriptContextTest, ResetDropsPropertiesAndRestartsAnonymousNames) {
    scripttest::TestDocument document(R"({"Sets": {"Base": {"Fore": {"Type": "Color", "Value": 255}}},
                                           "Flag": {"'Not": {"'Bind": "Hidden"}}})");
    context.applyResourceSet(document[L"Sets"][L"Base"]);
    EXPECT_EQ(context.makeUniqueName(), L"#1");
    EXPECT_EQ(context.makeUniqueName(), L"#2");
    // Evaluating the negation creates a computed property and subscribes it to Hidden, before
    // Hidden has been set by code.
    const auto visible = context.getKey<bool>(document[L"Flag"]);
    const auto hidden = context.setProperty<bool>(L"Hidden", false);
    // The one listener is the computed property's own subscription, as the test has made none on
    // this key.
    EXPECT_EQ(hidden.propertySet->getListeners(hidden).size(), 1u);
    // The handle is a temporary that ends with the statement, so its number is all that is kept.
    const int idBefore = context.connect([] {}).id();

    context.reset();

    EXPECT_EQ(context.makeUniqueName(), L"#1");
    // The key still holds a name and a set after the reset; looking it up gives null, because the
    // entry is gone.
    EXPECT_EQ(context.properties().findProperty(hidden), nullptr);
    EXPECT_EQ(context.properties().findProperty(visible), nullptr);
    const ScriptContextPropertyKey<DWORD> fore{L"Fore", &context.resources()};
    // Resources live in a set of their own, which the reset leaves alone.
    EXPECT_EQ(*context.resources().findProperty(fore), 255u);
    EXPECT_GT(context.connect([] {}).id(), idBefore);  // the id sequence continues
}

TEST_F(ScriptContextTest, PropertySetsKeepTypesAndSetsApart) {
    const auto a = number(L"A", 7.0);
    // Same name and same set as the property above, but another type: entries are found by type as
    // well as by name.
    const ScriptContextPropertyKey<bool> sameNameOtherType{L"$A", &context.properties()};
    EXPECT_EQ(context.properties().findProperty(sameNameOtherType), nullptr);
    const ScriptContextPropertyKey<double> sameNameOtherSet{L"$A", &context.resources()};
    EXPECT_EQ(context.resources().findProperty(sameNameOtherSet), nullptr);
    EXPECT_EQ(*context.properties().findProperty(a), 7.0);
}

// Connections record where an entry's listener list lives, and values are handed out by address:
// a property set that grows by a view's worth of properties many times over moves neither, and
// still finds every entry by its name.
TEST_F(ScriptContextTest, EntriesStayPutAndAreFoundWhileTheSetGrows) {
    const auto a = number(L"A", 1.0);
    const auto connection = watch("a", a);
    const double* value = a.propertySet->findProperty(a);
    const ScriptPropertySet::Listeners* listeners = &a.propertySet->getListeners(a);
    std::vector<ScriptContextPropertyKey<double>> grown;
    for (int n = 0; n < 5000; ++n) {
        // The name is a temporary that lives until the end of the statement, long enough for the
        // call that takes its pointer.
        grown.push_back(number(context.makeUniqueName().c_str(), n));
    }
    EXPECT_EQ(a.propertySet->findProperty(a), value);
    EXPECT_EQ(&a.propertySet->getListeners(a), listeners);
    // Samples eleven entries, 0, 499 and so on up to 4990; each was stored with its own index as
    // its value.
    for (int n = 0; n < 5000; n += 499) {
        SCOPED_TRACE(n);
        EXPECT_EQ(*context.properties().findProperty(grown[n]), n);
    }
    context.setValue(a, 2.0);
    EXPECT_EQ(calls, std::vector<std::string>{"a"});
    // Reads through the address taken before the growth, which must see the value just set.
    EXPECT_EQ(*value, 2.0);
}

TEST_F(ScriptContextTest, AssigningKeepsTheValueObjectAndResettingReplacesIt) {
    const ScriptContextPropertyKey<DWORD> color = context.setProperty<DWORD>(L"Color", 0xFF);
    const DWORD* before = color.propertySet->findProperty(color);
    context.setValue<DWORD>(color, 0x00FF00);
    // The new colour was assigned into the existing object, so an address handed out earlier stays
    // valid and shows it.
    EXPECT_EQ(color.propertySet->findProperty(color), before);

    int runs = 0;
    const auto connection = context.connect(color, [&] { ++runs; });
    // Puts the type's default, 0 for a colour number, in place of the value and notifies as an
    // ordinary set does.
    context.setDefault(color);
    EXPECT_EQ(*color.propertySet->findProperty(color), 0u);
    EXPECT_EQ(runs, 1);
}

TEST_F(ScriptContextTest, FontPropertiesDefaultToTheParsersFont) {
    const ScriptContextPropertyKey<LOGFONTW> font{L"#font", &context.properties()};
    // No entry exists under this name yet; setting the default creates it.
    context.setDefault(font);
    const LOGFONTW* value = context.properties().findProperty(font);
    EXPECT_EQ(value->lfHeight, -12);
    EXPECT_EQ(value->lfWeight, 700);
    EXPECT_EQ(std::wstring(value->lfFaceName), L"Arial");
}

// Runs an action and returns the message of the fatal stop it raises. If none comes, a placeholder
// text is returned, so the comparison fails with something readable. It relies on fatal checks
// being thrown as FatalStop; other exceptions pass through.
struct FatalLine {
    template <class Action>
    static std::wstring of(Action action) {
        try {
            action();
        } catch (const FatalStop& stop) {
            return stop.line();
        }
        return L"(no fatal stop)";
    }
};

TEST_F(ScriptContextTest, InconsistentUseStopsWithTheChecksLines) {
    const ScriptContextPropertyKey<double> valueless{L"#valueless", &context.properties()};
    // Asking for the entry creates it without a value. Looking up such an entry is a fatal stop,
    // whereas a name with no entry gives null.
    context.properties().withEntry(valueless, [](ScriptPropertySet::PropertyEntry<double>&) {});
    EXPECT_EQ(FatalLine::of([&] { context.properties().findProperty(valueless); }),
              L"FAILED: 'p->second.property' == false in 'UiScriptPropertySet' at line 42\r\n");

    const ScriptContextPropertyKey<double> missing{L"#missing", &context.properties()};
    // Reading listeners requires an existing entry, unlike the plain lookup below.
    EXPECT_EQ(FatalLine::of([&] { context.properties().getListeners(missing); }),
              L"FAILED: 'p != propertyMap.end()' == false in 'UiScriptPropertySet' at line 56\r\n");
    EXPECT_EQ(context.properties().findProperty(missing), nullptr);  // a plain lookup is no error

    const std::wstring line = FatalLine::of([&] { context.disconnect(999); });
    // Searching backwards from position 0 can match just at the start, so this tests the prefix
    // and leaves the digits after it open.
    EXPECT_EQ(line.rfind(L"FAILED: 'o != m_onChangeds.end()' == false in 'UiScriptContext' at line ", 0), 0u)
        << platform::kernel::toUtf8(line);
}

}  // namespace
