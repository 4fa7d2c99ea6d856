// Screen parameters on the display: each alternative becomes its script type and comes back as
// itself; screen commands report their index; reports follow later changes only.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "meter/ui/ScreenNames.h"
#include "meter/ui/module/tests/DisplayFixture.h"

namespace {

using namespace displaytest;
using Ui::ScreenParam;
using Ui::ScreenParamValue;

// One alternative: the parameter sent, the script's SetProperty of the same property, and what
// the report must then hold.
struct AlternativeCase {
    const char* name;
    // Builds the parameter anew on each call. The test calls it once with a real identity to send
    // it, and once with null just to learn which alternative it is.
    std::function<ScreenParam(const void* identity)> parameter;
    const char* type;
    // Goes into the document as it stands, so a string must bring its own quotes.
    const char* value;  // JSON
    // Looks at the reported value. Each case sends one value and lets the script set another, so
    // passing this check proves that the script's value came back and not the one sent.
    std::function<void(const ScreenParamValue&)> check;
};

// Takes the parameter by value, so the identity is set on a copy that is handed back. It is the
// address by which a report names its parameter.
ScreenParam withIdentity(ScreenParam parameter, const void* identity) {
    parameter.identity = identity;
    return parameter;
}

// The order matters: the document and the test both use case i for screen i + 1. The list is built
// once, at the first call, and shared from then on.
const std::vector<AlternativeCase>& alternativeCases() {
    static const std::vector<AlternativeCase> cases = {
        {"0 PowerStatus",
         [](const void* id) {
             return withIdentity(ScreenParamValue::fromPowerStatus(L"P", batteryLevel3), id);
         },
         "PowerStatus", "5",
         [](const ScreenParamValue& v) { EXPECT_EQ(*v.get<PowerStatus>(), powerStatusUnknown); }},
        {"1 String",
         [](const void* id) {
             return withIdentity(ScreenParamValue::fromString(L"P", L"before"), id);
         },
         "String", "\"after\"",
         [](const ScreenParamValue& v) { EXPECT_EQ(v.get<Ui::UiString>()->text(), L"after"); }},
        {"2 Number",
         [](const void* id) { return withIdentity(ScreenParamValue::fromDouble(L"P", 1.5), id); },
         "Number", "4.5", [](const ScreenParamValue& v) { EXPECT_EQ(*v.get<double>(), 4.5); }},
        {"3 Number[]",
         [](const void* id) {
             return withIdentity(ScreenParamValue::fromNumberList(L"P", {1, 2}), id);
         },
         "Number[]", "[3, 4, 5]",
         [](const ScreenParamValue& v) {
             EXPECT_EQ(*v.get<std::vector<double>>(), (std::vector<double>{3, 4, 5}));
         }},
        {"4 Bool",
         [](const void* id) { return withIdentity(ScreenParamValue::fromBool(L"P", false), id); },
         "Bool", "true", [](const ScreenParamValue& v) { EXPECT_TRUE(*v.get<bool>()); }},
        {"5 NumberFormatter",
         [](const void* id) {
             // The formatter sent is a working function, while the script value 0 must turn it
             // into an empty one.
             return withIdentity(ScreenParamValue::fromNumberFormatter(
                                     L"P", [](double) { return std::wstring(L"x"); }),
                                 id);
         },
         "NumberFormatter", "0",
         [](const ScreenParamValue& v) {
             EXPECT_TRUE(v.get<ScreenParamValue::NumberFormatter>()->empty());
         }},
        {"9 String[]",
         [](const void* id) {
             return withIdentity(ScreenParamValue::fromStringList(L"P", {L"a"}), id);
         },
         "String[]", "[\"x\", \"y\"]",
         [](const ScreenParamValue& v) {
             const auto& texts = *v.get<std::vector<Ui::UiString>>();
             // The size is asserted first because the next line reads the second element.
             ASSERT_EQ(texts.size(), 2u);
             EXPECT_EQ(texts[1].text(), L"y");
         }},
        {"10 TimeStamp",
         [](const void* id) {
             return withIdentity(ScreenParamValue::fromTimeStamp(L"P", CTimeStamp(5000)), id);
         },
         "TimeStamp", "0",
         [](const ScreenParamValue& v) { EXPECT_EQ(*v.get<CTimeStamp>(), CTimeStamp(0)); }},
    };
    return cases;
}

// Screen i + 1 sets "P" with the type and value of case i when SoftKey1 is pressed (the menu
// bar's first command).
std::string alternativesDocument() {
    std::string views;
    for (std::size_t i = 0; i < alternativeCases().size(); ++i) {
        const AlternativeCase& c = alternativeCases()[i];
        const std::wstring name = Ui::screenName(static_cast<int>(i + 1));
        // The comma goes before each view but the first, which keeps the JSON valid. The wide name
        // is narrowed character by character, which holds only for plain ASCII names.
        views +=
            std::string(i ? "," : "") + "\"" + std::string(name.begin(), name.end()) + "\": " +
            R"({"Layout": [], "MenuPanelLayout": [{"Name": "Bar", "Type": "Menubar", "VAlign": "Top",
                     "Commands": [{"Function": "SetProperty", "Name": "P", "Type": ")" +
            c.type + R"(", "Value": )" + c.value + "}]}]}";
    }
    // Adds two fixed views after the generated ones, whose screen names must therefore differ from
    // these. In PcControl, SoftKey1 runs "One", SoftKey2 runs "Maybe" and Enter runs the selected
    // row of "List". Diagnostic has a three-row menu whose selection is bound to "Sel".
    return R"({"Resources": {"StartupSets": []}, "Views": {)" + views + R"(,
        "PcControl": {
            "Keys": [{"Key": "Left", "Command": {"Function": "SetProperty", "Name": "One", "Type": "Command",
                                                 "Value": {"Function": "PopOverlayView"}}}],
            "Layout": [{"Name": "Rows", "Type": "Menu", "Commands": {"'Bind": "List"}}],
            "MenuPanelLayout": [{"Name": "Bar", "Type": "Menubar", "VAlign": "Top",
                                 "Commands": [{"'Bind": "One"}, {"'Bind": "Maybe"}]}]},
        "Diagnostic": {"Layout": [{"Name": "Sel", "Type": "Menu", "SelectedIndex": {"'Bind": "Sel"},
                                   "Commands": [{"Caption": "a"}, {"Caption": "b"}, {"Caption": "c"}]}],
                       "MenuPanelLayout": []}}})";
}

class ScreenParams : public DisplayFixture {
protected:
    void SetUp() override {
        // The base must be set up before start(), which relies on it.
        DisplayFixture::SetUp();
        start(alternativesDocument());
    }

    // The one report waiting.
    std::unique_ptr<FromUiModule::ScreenParamChanged> report() {
        return onlyAnswer<FromUiModule::ScreenParamChanged>();
    }
};

TEST_F(ScreenParams, EveryAlternativeLandsAsItsScriptTypeAndComesBackAsItself) {
    for (std::size_t i = 0; i < alternativeCases().size(); ++i) {
        const AlternativeCase& c = alternativeCases()[i];
        SCOPED_TRACE(c.name);
        // Only the address of this variable counts; its value is never read.
        int identity = 0;
        // The sequence differs from case to case, 10 for the first and 11 for the second, so an
        // answer left from an earlier screen would be noticed.
        setScreen(static_cast<int>(i + 1), {c.parameter(&identity)},
                  static_cast<std::uint32_t>(10 + i));
        EXPECT_TRUE(answers().empty()) << "setting the parameter reports nothing";
        press(VK_F5);
        const auto changed = report();
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->identity, &identity);
        EXPECT_EQ(changed->sequence, 10 + i);
        // The value must keep its alternative on the way back, so a string does not return as,
        // say, a number.
        EXPECT_EQ(changed->value.which(), c.parameter(nullptr).value.which());
        c.check(changed->value);
    }
}

TEST_F(ScreenParams, ScreenCommandsReportTheirIndexAndAreNeverReported) {
    int identity = 0;
    setScreen(
        Ui::pcControlScreen,
        {withIdentity(ScreenParamValue::fromCommand(L"One", Ui::Command(L"one", 11)), &identity),
         ScreenParamValue::fromOptionalCommand(L"Maybe", boost::none),
         ScreenParamValue::fromList(
             L"List", {Ui::Command(L"a", 20), Ui::Command(L"b", 21), Ui::Command(L"c", true, 22)})},
        8);
    // Takes the one waiting answer, so each key press must have produced exactly one. The index is
    // the number given to the command, not its row.
    const auto selected = [this](int index) {
        const auto answer = onlyAnswer<FromUiModule::CommandSelected>();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->commandIndex, index);
        EXPECT_EQ(answer->sequence, 8u);
    };
    press(VK_F5);
    selected(11);
    press(VK_RETURN);
    selected(20);
    // Two moves lead from row 0 to row 2, whose command has index 22.
    press(VK_DOWN);
    press(VK_DOWN);
    press(VK_RETURN);
    selected(22);
    press(VK_F8);
    EXPECT_TRUE(answers().empty()) << "an empty optional command runs nothing";
    // Left replaces "One" with a script command. The parameter has an identity, yet the change
    // must stay silent.
    press(VK_LEFT);
    EXPECT_TRUE(answers().empty()) << "a command's change is never reported";
}

TEST_F(ScreenParams, ReportsFollowLaterChangesOncePerSubscription) {
    // The parameter's identity is the address of this variable, which the reports are compared
    // with.
    double selection = 0;
    setScreen(Ui::diagnosticScreen, {ScreenParamValue::fromEditableDouble(L"Sel", selection)}, 3);
    EXPECT_TRUE(answers().empty());
    // The selection goes from row 0 to row 1. Setting the screen reported nothing, so this is the
    // first report.
    press(VK_DOWN);
    auto changed = report();
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed->value.get<double>(), 1.0);
    EXPECT_EQ(changed->identity, &selection);

    // A list that sets the property twice notifies once, with the last value.
    send(std::make_unique<ToUiModule::SetScreenParams>(
             std::vector<ScreenParam>{ScreenParamValue::fromDouble(L"Sel", 0),
                                      ScreenParamValue::fromDouble(L"Sel", 2)},
             false),
         4);
    settle();
    changed = report();
    ASSERT_TRUE(changed);
    EXPECT_EQ(*changed->value.get<double>(), 2.0);
    EXPECT_EQ(changed->sequence, 4u);

    // Applied a second time with an identity: two subscriptions, two reports.
    send(std::make_unique<ToUiModule::SetScreenParams>(
             std::vector<ScreenParam>{ScreenParamValue::fromEditableDouble(L"Sel", selection)},
             false),
         4);
    settle();
    answers();  // the first subscription saw the new value
    // The second application put the selection back to 0, so one move changes it to 1, and each of
    // the two subscriptions reports it.
    press(VK_DOWN);
    EXPECT_EQ(answers().size(), 2u);

    setScreen(Ui::diagnosticScreen, {}, 5);
    press(VK_DOWN);
    EXPECT_TRUE(answers().empty()) << "a new screen drops the subscriptions";
}

TEST_F(ScreenParams, TheUpdateObserverSeesEveryUpdateOnTheDisplayThreadInOrder) {
    // The observer runs on the display's thread while the test runs on its own, so both vectors
    // are used only under this mutex.
    std::mutex mutex;
    std::vector<double> seen;
    std::vector<std::thread::id> threads;
    // The observer holds references to the locals above, so it has to be removed before they go
    // out of scope.
    m_module->setUpdateObserver([&](const ToUiModule::SetScreenParams& update) {
        std::lock_guard<std::mutex> lock(mutex);
        // Every update sent in this test has one parameter that holds a double, which front() and
        // the dereference rely on.
        seen.push_back(*update.parameters.front().value.get<double>());
        threads.push_back(std::this_thread::get_id());
    });
    setScreen(Ui::diagnosticScreen, {ScreenParamValue::fromDouble(L"Sel", 0)}, 6);
    for (double value : {1.0, 2.0, 0.0}) {
        send(std::make_unique<ToUiModule::SetScreenParams>(
                 std::vector<ScreenParam>{ScreenParamValue::fromDouble(L"Sel", value)}, false),
             6);
    }
    // All three updates must be handled before the observer is removed, or the later ones would go
    // unseen.
    settle();
    EXPECT_EQ(m_module->queuedRequests(), 0u);
    // Removed before the lock is taken, so the test does not hold the mutex while it calls into
    // the module.
    m_module->setUpdateObserver(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0, 0.0})) << "a new screen is no update";
    // The count is asserted before front() is used, since an empty vector has no first element.
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
}

}  // namespace
