// Feeds arbitrary bytes to the JSON reader, then uses what it accepts the way the display does:
// walks the tree through script references (templates included), turns values into property keys
// of the script context (bindings, resources, computed values, commands), applies object values
// as resource sets, runs the commands and sets bound properties so that the computed values run.
// Script errors are expected; anything else (a crash, a sanitizer report, a fatal check, an
// exception of another kind) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "meter/ui/JsonParseError.h"
#include "meter/ui/JsonReader.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptRef.h"
#include "meter/ui/UiServices.h"
#include "platform/kernel/Debug.h"

namespace {

class QuietServices : public Ui::UiServices {
public:
    void setView(const std::wstring&) override {}
    void pushOverlayView(const std::wstring&, bool) override {}
    void popOverlayView() override {}
    void popOverlayViewSet() override {}
    void setMenuLocation(int, int, unsigned) override {}
    Ui::MenuLocation menuLocation() const override { return {}; }
    void requestScreen(const std::wstring&) override {}
    void applyResourceSet(const std::wstring&) override {}
};

template <class Action>
void tolerateScriptErrors(Action action) {
    try {
        action();
    } catch (const Ui::ScriptError&) {
    }
}

// Visits every value once (template steps aside), looking members up by name on the way.
void collect(const Ui::ScriptRef& ref, std::vector<Ui::ScriptRef>& values) {
    values.push_back(ref);
    (void)ref.tryString();
    tolerateScriptErrors([&] { (void)ref[L"Name"].tryString(); });
    tolerateScriptErrors([&] { ref.getElements([&](const Ui::ScriptRef& element) { collect(element, values); }); });
    if (ref.isPresent() && boost::get<Json::Object>(ref.value())) {
        ref.forEachMember([&](const std::wstring& name, const Ui::ScriptRef& member) {
            tolerateScriptErrors([&] { (void)ref[name].isPresent(); });
            collect(member, values);
        });
    }
}

void useInContext(const std::vector<Ui::ScriptRef>& values) {
    QuietServices services;
    Ui::ScriptContext context(&services);
    std::vector<Ui::ScriptCommand> commands;
    // Keys of the scalar and list forms the elements read most; every value is read as each.
    constexpr std::size_t maxValues = 64;
    for (std::size_t i = 0; i < values.size() && i < maxValues; ++i) {
        const Ui::ScriptRef& value = values[i];
        tolerateScriptErrors([&] { context.applyResourceSet(value); });
        tolerateScriptErrors([&] { context.getKey<bool>(value, true); });
        tolerateScriptErrors([&] { context.getKey<double>(value); });
        tolerateScriptErrors([&] { context.getKey<DWORD>(value); });
        tolerateScriptErrors([&] { context.getKey<Ui::UiString>(value); });
        tolerateScriptErrors([&] { context.getKey<LOGFONTW>(value); });
        tolerateScriptErrors([&] { context.makeArrayKey<DWORD>(value); });
        tolerateScriptErrors([&] {
            const auto key = context.getKey<Ui::ScriptCommand>(value);
            commands.push_back(*key.propertySet->findProperty(key));
        });
    }
    tolerateScriptErrors([&] {
        Ui::ScriptContext::FreezeGuard guard(context);
        for (const wchar_t* name : {L"A", L"B", L"Index", L"X"}) {
            context.setProperty<double>(name, 1.0);
            context.setProperty<bool>(name, true);
        }
    });
    for (const Ui::ScriptCommand& command : commands) {
        tolerateScriptErrors([&] { command.run(); });
    }
    context.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::kernel::setDebugSink([](std::wstring_view) {});
        return true;
    }();
    (void)quiet;
    const char* bytes = reinterpret_cast<const char*>(data);
    try {
        Json::Reader reader(bytes, bytes + size);
        Ui::ScriptDocument document(reader);
        const Json::Value copy = document.root();
        (void)copy;
        std::vector<Ui::ScriptRef> values;
        tolerateScriptErrors([&] { collect(Ui::ScriptRef(document), values); });
        useInContext(values);
    } catch (const Json::ParseError&) {
    }
    return 0;
}
