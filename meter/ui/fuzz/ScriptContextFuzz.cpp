// Reads arbitrary bytes as a script document, then uses what it accepts the way the display does:
// walks the tree through script references (templates included), turns values into property keys
// of the script context (bindings, resources, computed values, commands), applies object values
// as resource sets, runs the commands and sets bound properties so that the computed values run.
// Script errors are expected; anything else (a crash, a sanitizer report, a fatal check, an
// exception of another kind) is a finding. The reader alone has a target of its own
// (JsonReaderFuzz.cpp); this one walks small documents, as a view and its templates are, so that
// it tries many of them a second rather than one large one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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

// Each value is read in one of the forms the elements read most, the form turning with the
// value's place and the input's length: over many inputs every value meets every form, while one
// input throws a script error a value rather than one a form (errors cost most of a run).
void useInContext(const std::vector<Ui::ScriptRef>& values, std::size_t turn) {
    QuietServices services;
    Ui::ScriptContext context(&services);
    std::vector<Ui::ScriptCommand> commands;
    const std::function<void(const Ui::ScriptRef&)> forms[] = {
        [&](const Ui::ScriptRef& value) { context.applyResourceSet(value); },
        [&](const Ui::ScriptRef& value) { context.getKey<bool>(value, true); },
        [&](const Ui::ScriptRef& value) { context.getKey<double>(value); },
        [&](const Ui::ScriptRef& value) { context.getKey<DWORD>(value); },
        [&](const Ui::ScriptRef& value) { context.getKey<Ui::UiString>(value); },
        [&](const Ui::ScriptRef& value) { context.getKey<LOGFONTW>(value); },
        [&](const Ui::ScriptRef& value) { context.makeArrayKey<DWORD>(value); },
        [&](const Ui::ScriptRef& value) {
            const auto key = context.getKey<Ui::ScriptCommand>(value);
            commands.push_back(*key.propertySet->findProperty(key));
        },
    };
    constexpr std::size_t formCount = std::size(forms);
    for (std::size_t i = 0; i < values.size(); ++i) {
        tolerateScriptErrors([&] { forms[(i + turn) % formCount](values[i]); });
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

// A view with the templates it uses takes a few kilobytes; the walk of a larger document costs
// more than it finds.
constexpr std::size_t maxDocument = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::kernel::setDebugSink([](std::wstring_view) {});
        return true;
    }();
    (void)quiet;
    if (size > maxDocument) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    try {
        Json::Reader reader(bytes, bytes + size);
        Ui::ScriptDocument document(reader);
        const Json::Value copy = document.root();
        (void)copy;
        std::vector<Ui::ScriptRef> values;
        tolerateScriptErrors([&] { collect(Ui::ScriptRef(document), values); });
        useInContext(values, size);
    } catch (const Json::ParseError&) {
    }
    return 0;
}
