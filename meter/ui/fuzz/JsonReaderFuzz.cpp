// Feeds arbitrary bytes to the JSON reader, then walks the tree as the script document does
// (copying it, and reading every member through script references, templates included), so that
// faults in the reader and in the walks over what it accepts both show up.

#include <cstddef>
#include <cstdint>

#include "meter/ui/JsonParseError.h"
#include "meter/ui/JsonReader.h"
#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptRef.h"
#include "platform/kernel/Debug.h"

namespace {

// Visits every value once (template steps aside), looking members up by name on the way.
void walk(const Ui::ScriptRef& ref) {
    (void)ref.tryString();
    (void)ref.tryNumber();
    (void)ref[L"Name"].tryString();
    try {
        ref.getElements([&](const Ui::ScriptRef& element) { walk(element); });
    } catch (const Ui::ScriptError&) {
    }
    if (ref.isPresent() && boost::get<Json::Object>(ref.value())) {
        ref.forEachMember([&](const std::wstring& name, const Ui::ScriptRef& member) {
            try {
                (void)ref[name].isPresent();
            } catch (const Ui::ScriptError&) {
            }
            walk(member);
        });
    }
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
        walk(Ui::ScriptRef(document));
    } catch (const Json::ParseError&) {
    } catch (const Ui::ScriptError&) {
    }
    return 0;
}
