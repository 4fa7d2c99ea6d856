/*
 * Parses commands from a small script document and checks which service calls they make when run.
 * Parsing turns a document element into a command object; running it later calls the recording
 * services or writes properties in the context. The tests share a document, the recorder and a
 * context, and clear the recorder wherever earlier calls would blur the result. They also cover
 * captions and visibility held as properties, faults raised at parse time or at run time, and a
 * command list that changes while it runs.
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
using Ui::ScriptCommand;
using Ui::ScriptContext;
using Ui::ScriptContextPropertyKey;
using Ui::ScriptError;
using Ui::ScriptRef;
using Calls = std::vector<std::string>;

class ScriptCommandTest : public testing::Test {
protected:
    ScriptCommandTest()
        : document(R"({
      "Templates": {"Back": {"Caption": "Back", "Function": "PopOverlayView"}},
      "Commands": {
        "SetView": {"Function": "SetView", "ViewName": "Main"},
        "Push": {"Function": "PushOverlayView", "ViewName": "Popup"},
        "PushSameSet": {"Function": "PushOverlayView", "ViewName": "Popup", "NewSet": false},
        "Pop": {"Function": "PopOverlayView"},
        "PopSet": {"Function": "PopOverlayViewSet"},
        "Screen": {"Function": "SetScreen", "ScreenName": "MainMenu"},
        "Apply": {"Function": "ApplyResourceSet", "SetName": "ColorScheme 1"},
        "Set": {"Function": "SetProperty", "Name": "Mode", "Type": "Number", "Value": 2},
        "SetBadType": {"Function": "SetProperty", "Name": "Mode", "Type": "number", "Value": 2},
        "Unknown": {"Function": "Explode"},
        "NoViewName": {"Function": "SetView"},
        "FunctionNumber": {"Function": 3},
        "Sequence": [{"Function": "PopOverlayView"}, {"Function": "SetView", "ViewName": "Main"}],
        "Group": {"Caption": "More", "IsSubMenu": true,
                  "Commands": [{"Function": "PopOverlayViewSet"}, {"Function": "SetScreen", "ScreenName": "MainMenu"}]},
        "GroupBound": {"Commands": {"'Bind": "Dynamic"}},
        "Item": {"Caption": {"'Bind": "Label"}, "IsVisible": {"'Bind": "Shown"}, "Function": "PopOverlayView"},
        "Templated": {"'Template": "Back"},
        "Number": 12,
        "Text": "PopOverlayView"
      },
      "Replacing": [
        {"Function": "SetProperty", "Name": "Dynamic", "Type": "Command[]", "Value": [{"Function": "PopOverlayView"}]},
        {"Function": "SetView", "ViewName": "Main"}
      ]
    })") {}

    ScriptRef command(const wchar_t* name) const { return document[L"Commands"][name]; }
    ScriptCommand parse(const wchar_t* name) { return Ui::ScriptTypes::parseCommand(command(name), context); }
    Calls run(const wchar_t* name) {
        const ScriptCommand parsed = parse(name);
        // Cleared between parsing and running, so the returned list holds just what the run itself
        // called.
        services.clear();
        parsed.run();
        return services.calls();
    }

    // Dereferences the lookup without a check, so the key must name an entry that has a value. The
    // reference points into the property set, not to a copy.
    template <class T>
    const T& valueOf(const ScriptContextPropertyKey<T>& key) {
        return *key.propertySet->findProperty(key);
    }

    scripttest::TestDocument document;
    scripttest::RecordingUiServices services;
    // Declared after the services it points to, so it is built after them and destroyed before
    // them.
    ScriptContext context{&services};
};

TEST_F(ScriptCommandTest, FunctionsCallTheDisplaysServices) {
    struct Case {
        const wchar_t* name;
        Calls calls;
    };
    // The digit after an overlay view's name is its NewSet flag: 1 when the script leaves it out,
    // as in Push, and 0 for the explicit false in PushSameSet. Sequence and Group list two calls
    // because their commands run in document order.
    const std::vector<Case> cases = {
        {L"SetView", {"setView Main"}},
        {L"Push", {"pushOverlayView Popup 1"}},
        {L"PushSameSet", {"pushOverlayView Popup 0"}},
        {L"Pop", {"popOverlayView"}},
        {L"PopSet", {"popOverlayViewSet"}},
        {L"Screen", {"requestScreen MainMenu"}},
        {L"Apply", {"applyResourceSet ColorScheme 1"}},
        {L"Sequence", {"popOverlayView", "setView Main"}},
        {L"Group", {"popOverlayViewSet", "requestScreen MainMenu"}},
        {L"Templated", {"popOverlayView"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::kernel::toUtf8(c.name));
        EXPECT_EQ(run(c.name), c.calls);
    }
    // Parsing alone calls nothing; each run calls again.
    services.clear();
    const ScriptCommand sequence = parse(L"Sequence");
    EXPECT_TRUE(services.calls().empty());
    sequence.run();
    sequence.run();
    EXPECT_EQ(services.calls().size(), 4u);
}

TEST_F(ScriptCommandTest, ItemsCarryCaptionVisibilityAndSubMenuFlag) {
    const ScriptCommand group = parse(L"Group");
    EXPECT_TRUE(group.isSubMenu());
    EXPECT_FALSE(group.flag());
    EXPECT_TRUE(group.isVisible());
    // A command parsed from an object holds its caption as a property key, even for fixed text.
    // The variant can also hold a plain string, and boost::get throws if the key is not the
    // alternative in use.
    const auto& caption = boost::get<ScriptContextPropertyKey<Ui::UiString>>(group.caption());
    EXPECT_EQ(valueOf(caption), Ui::UiString(L"More"));

    const ScriptCommand plain = parse(L"Pop");
    EXPECT_FALSE(plain.isSubMenu());
    EXPECT_TRUE(plain.isVisible());
    // Without a Caption there is still a key, and its value is an empty string.
    EXPECT_EQ(valueOf(boost::get<ScriptContextPropertyKey<Ui::UiString>>(plain.caption())), Ui::UiString());

    const ScriptCommand sequence = parse(L"Sequence");
    // A bare array has no object to read a caption from, so it carries a plain empty string
    // instead of a key.
    EXPECT_EQ(boost::get<std::wstring>(sequence.caption()), L"");
    EXPECT_TRUE(sequence.isVisible());
}

TEST_F(ScriptCommandTest, AnythingElseIsAnInvisibleCommandThatDoesNothing) {
    // Absent has no entry in the document, so parsing must accept a reference to nothing as well
    // as values of the wrong kind.
    for (const wchar_t* name : {L"Number", L"Text", L"Absent"}) {
        const ScriptCommand nothing = parse(name);
        EXPECT_FALSE(nothing.isVisible());
        EXPECT_FALSE(nothing.isSubMenu());
        EXPECT_EQ(boost::get<std::wstring>(nothing.caption()), L"");
        services.clear();
        nothing.run();
        EXPECT_TRUE(services.calls().empty());
    }
    const ScriptCommand defaultCommand;
    EXPECT_FALSE(defaultCommand.isVisible());
    EXPECT_FALSE(defaultCommand.flag());
    // Passes if it simply returns: a command without a function must tolerate being run.
    defaultCommand.run();
}

TEST_F(ScriptCommandTest, FaultsAreFoundWhenTheCommandIsParsed) {
    DebugCapture capture;
    EXPECT_THROW(parse(L"Unknown"), ScriptError);
    // The whole captured text is compared, so an unknown function name must write this line and
    // nothing more.
    EXPECT_EQ(capture.text(), L"ScriptError: Unknown command in script\r\n");
    capture.clear();
    EXPECT_THROW(parse(L"NoViewName"), ScriptError);
    // The path names the missing member itself, ViewName, and not just the command that lacks it.
    EXPECT_TRUE(capture.contains(L"UiScript: Element ':Commands:NoViewName:ViewName' not present or wrong type\r\n"));
    capture.clear();
    EXPECT_THROW(parse(L"FunctionNumber"), ScriptError);
    // A Function that is a number is reported like one that isn't there.
    EXPECT_TRUE(capture.contains(L"UiScript: Element ':Commands:FunctionNumber:Function' not present"));
    EXPECT_TRUE(services.calls().empty());
}

TEST_F(ScriptCommandTest, SetPropertySetsANamedPropertyWhenRun) {
    // Creates the property before the command is parsed; the command later finds the same entry by
    // its script name, Mode.
    const auto mode = context.setProperty<double>(L"Mode", 0.0);
    int runs = 0;
    const auto connection = context.connect(mode, [&] { ++runs; });
    const ScriptCommand set = parse(L"Set");
    // Still 0 here, as parsing has stored the assignment without carrying it out.
    EXPECT_EQ(valueOf(mode), 0.0);
    set.run();
    EXPECT_EQ(valueOf(mode), 2.0);
    EXPECT_EQ(runs, 1);
    // The type is looked up when the command runs.
    const ScriptCommand badType = parse(L"SetBadType");
    DebugCapture capture;
    EXPECT_THROW(badType.run(), ScriptError);
    EXPECT_EQ(capture.text(), L"ScriptError: UiScriptContext: Unknown property type\r\n");
}

TEST_F(ScriptCommandTest, AWatcherOfACommandHearsOfItsBoundCaptionAndVisibility) {
    // Item binds its caption to Label and its visibility to Shown, neither of which has been set
    // yet. The watch is placed on the command's key, not on those two properties.
    const auto item = context.getKey<ScriptCommand>(command(L"Item"));
    int runs = 0;
    const auto connection = context.connect(item, [&] { ++runs; });
    // The bound visibility starts from the item's default, visible.
    EXPECT_TRUE(valueOf(item).isVisible());
    context.setProperty(L"Shown", false);
    EXPECT_FALSE(valueOf(item).isVisible());
    // Setting Shown reaches the watcher once through the command, and setting Label below adds one
    // more call.
    EXPECT_EQ(runs, 1);
    context.setProperty(L"Label", Ui::UiString(L"Close"));
    EXPECT_EQ(runs, 2);
    const auto& caption = boost::get<ScriptContextPropertyKey<Ui::UiString>>(valueOf(item).caption());
    // The caption's key is the bound property itself, with its $ prefix, and not an anonymous
    // copy.
    EXPECT_EQ(caption.name, L"$Label");
}

TEST_F(ScriptCommandTest, CodeMadeCaptionsAddNoWatch) {
    const auto pageKey = context.setProperty(
        L"Page", ScriptCommand::constructWithFunction(Ui::IconId{105, true}, [] {}));
    EXPECT_TRUE(valueOf(pageKey).isVisible());
    const auto connection = context.connect(pageKey, [] {});
    // The watcher is the sole listener on the page's key. The two empty maps below show that a
    // caption given directly in code creates no text or visibility property for a watcher to
    // follow.
    EXPECT_EQ(pageKey.propertySet->getListeners(pageKey), std::vector<int>{connection.id()});
    EXPECT_EQ(context.properties().getMapHolder<Ui::UiString>().size(), 0u);
    EXPECT_EQ(context.properties().getMapHolder<bool>().size(), 0u);
}

TEST_F(ScriptCommandTest, ACommandListIsReadAfreshAtEachRunAndMayReplaceItself) {
    // Parsed once and run three times below; what changes between the runs is the property Dynamic
    // that its list is bound to.
    const ScriptCommand group = parse(L"GroupBound");
    group.run();
    // Dynamic has no value yet, so the list counts as empty and the run is harmless.
    EXPECT_TRUE(services.calls().empty());
    // Fills Dynamic with two commands: one that overwrites Dynamic with a single PopOverlayView,
    // and a SetView.
    context.executeSetProperty(L"Dynamic", L"Command[]", document[L"Replacing"]);
    services.clear();
    group.run();  // the first command replaces the list; the second still runs
    // PopOverlayView is not called yet: this run finishes the list it began with, so replacing the
    // property must not destroy the commands being walked.
    EXPECT_EQ(services.calls(), Calls{"setView Main"});
    services.clear();
    group.run();
    EXPECT_EQ(services.calls(), Calls{"popOverlayView"});
}

}  // namespace
