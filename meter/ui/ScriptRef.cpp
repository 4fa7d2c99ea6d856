/*
 * Resolves members and arrays of the parsed document through template inheritance. A member lookup
 * asks the document's memo first, then the object itself, then its template chain; turning a
 * template name into a value runs the same search on the document's templates, so walks can nest.
 * Each walk keeps a TemplateChain, and the depth passed from call to call bounds the nesting as a
 * whole. Paths are built only for references handed out, and they serve the error messages.
 */
#include "meter/ui/ScriptRef.h"

#include <algorithm>
#include <iterator>

#include <boost/container/small_vector.hpp>

#include "meter/ui/ScriptDocument.h"
#include "meter/ui/ScriptError.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Digits.h"

namespace Ui {

namespace {

// Null for a null value as well as for one of another kind.
const Json::Object* asObject(const Json::Value* value) {
    return value ? boost::get<Json::Object>(value) : nullptr;
}

const Json::Value* findMember(const Json::Object& object, std::wstring_view name) {
    const auto member = object.find(name);
    return member == object.end() ? nullptr : &member->second;
}

// A "'Template" member that is not a string counts as none, which ends the chain there.
const std::wstring* templateNameOf(const Json::Object& object) {
    const Json::Value* name = findMember(object, L"'Template");
    return name ? boost::get<std::wstring>(name) : nullptr;
}

// The length of a template step less the template's name.
constexpr std::size_t templateStepLength = std::size(L":'Template{}") - 1;

void appendTemplateStep(std::wstring& path, const std::wstring& name) {
    path += L":'Template{";
    path += name;
    path += L'}';
}

// Refuses template chains that never end: one that comes back to a value already on it, and one
// so deep that following it would exhaust the stack.
class TemplateChain {
public:
    // The starting value counts as visited, so depth() is already depth + 1 before the first step.
    // The path is held by reference and must outlive the chain.
    TemplateChain(const Json::Value* start, const std::wstring& path, int depth)
        : m_path(path), m_depth(depth) {
        m_visited.push_back(start);
    }

    void step(const Json::Value* next, const std::wstring& name) {
        // Values are compared by address: two templates with equal content are still different
        // steps.
        if (std::find(m_visited.begin(), m_visited.end(), next) != m_visited.end()) {
            NKDbgPrintfW(L"UiScript: Template '%s' inherits from itself\r\n", name.c_str());
            throw ScriptError("Template inherits from itself");
        }
        m_visited.push_back(next);
        // With a starting depth of 0, 255 steps fit: the list then holds 256 values, and the check
        // before another step tests 257 against the limit of 256.
        checkDepth(m_depth + static_cast<int>(m_visited.size()));
    }

    void checkDepth(int depth) const {
        if (depth > ScriptRef::maxTemplateDepth) {
            NKDbgPrintfW(L"UiScript: Element '%s' nests templates too deep\r\n", m_path.c_str());
            throw ScriptError("Templates nested too deep");
        }
    }

    int depth() const { return m_depth + static_cast<int>(m_visited.size()); }

private:
    const std::wstring& m_path;
    int m_depth;
    // Chains are short: most lookups never leave the stack for their list.
    boost::container::small_vector<const Json::Value*, 8> m_visited;
};

}  // namespace

ScriptRef::ScriptRef(const ScriptDocument& document) : m_document(&document), m_value(&document.root()) {}

ScriptRef::ScriptRef(const ScriptDocument* document, const Json::Value* value, std::wstring path)
    : m_document(document), m_value(value), m_path(std::move(path)) {}

bool ScriptRef::isArray() const { return m_value && boost::get<Json::Array>(m_value); }

boost::optional<std::wstring> ScriptRef::tryString() const {
    if (const std::wstring* text = m_value ? boost::get<std::wstring>(m_value) : nullptr) {
        return *text;
    }
    return boost::none;
}

boost::optional<double> ScriptRef::tryNumber() const {
    if (const double* number = m_value ? boost::get<double>(m_value) : nullptr) {
        return *number;
    }
    return boost::none;
}

boost::optional<bool> ScriptRef::tryBool() const {
    if (const bool* flag = m_value ? boost::get<bool>(m_value) : nullptr) {
        return *flag;
    }
    return boost::none;
}

std::wstring ScriptRef::asString() const {
    boost::optional<std::wstring> text = tryString();
    if (!text) {
        failNotPresent();
    }
    // failNotPresent does not return, so the optional holds a value here.
    return std::move(*text);
}

double ScriptRef::asNumber() const {
    const boost::optional<double> number = tryNumber();
    if (!number) {
        failNotPresent();
    }
    return *number;
}

bool ScriptRef::asBool() const {
    const boost::optional<bool> flag = tryBool();
    if (!flag) {
        failNotPresent();
    }
    return *flag;
}

ScriptRef ScriptRef::operator[](std::wstring_view name) const {
    const Found found = findRemembered(name);
    std::wstring path;
    // Reserves the full length at once. Path ":a", name "b" and template "T" need 2 + 1 + 1 + 1 +
    // 12 = 17 characters, for ":a:'Template{T}:b".
    path.reserve(m_path.size() + name.size() + 1 +
                 (found.viaTemplate ? found.viaTemplate->size() + templateStepLength : 0));
    path = m_path;
    if (found.viaTemplate) {
        appendTemplateStep(path, *found.viaTemplate);
    }
    path += L':';
    path += name;
    // An absent member still gets its full path, so a later failed read can name it.
    return ScriptRef(m_document, found.value, std::move(path));
}

// A member of an object is looked up once per document: views built again look up the same
// members. Only lookups that ended are remembered; a chain that fails fails again, with its
// message, each time.
ScriptRef::Found ScriptRef::findRemembered(std::wstring_view name) const {
    if (!m_document || !asObject(m_value)) {
        return find(name, 0);
    }
    // A remembered null value is a hit too: it says that the member is known to be absent.
    if (const ScriptDocument::Lookup* known = m_document->rememberedLookup(m_value, name)) {
        return Found{known->value, known->viaTemplate};
    }
    // Starts at depth 0. The lookups of template names nested inside call find directly, so they
    // neither read nor fill the memo.
    const Found found = find(name, 0);
    m_document->rememberLookup(m_value, name, {found.value, found.viaTemplate});
    return found;
}

ScriptRef::Found ScriptRef::find(std::wstring_view name, int depth) const {
    const Json::Object* object = asObject(m_value);
    if (!object) {
        return Found{};
    }
    if (const Json::Value* own = findMember(*object, name)) {
        return Found{own, nullptr};
    }
    return findInTemplates(*object, name, depth);
}

// Walks the "'Template" chain of an object that lacks the member. Only the first step shows in
// the path: the template's own path is not used.
ScriptRef::Found ScriptRef::findInTemplates(const Json::Object& object, std::wstring_view name,
                                            int depth) const {
    TemplateChain chain(m_value, m_path, depth);
    const std::wstring* firstTemplate = nullptr;
    for (const Json::Object* current = &object;;) {
        const std::wstring* templateName = templateNameOf(*current);
        if (!templateName) {
            return Found{};
        }
        // Must come before the nested find, which can arrive here again with a new chain that has
        // not seen this one's values. If the templates object names a template it lacks itself,
        // only the depth stops the recursion: it enters with 0, 2, 4 and so on up to 256, where
        // 258 is refused.
        chain.checkDepth(chain.depth() + 1);
        // Naming a template is itself a member lookup, following these same rules.
        const Found entry = m_document->templates().find(*templateName, chain.depth() + 1);
        const Json::Object* templateObject = asObject(entry.value);
        // A template that is missing or not an object makes the member absent; it is not an error.
        if (!templateObject) {
            return Found{};
        }
        chain.step(entry.value, *templateName);
        if (!firstTemplate) {
            // Points at the string inside the document, so it stays valid as long as the document,
            // as the memo requires.
            firstTemplate = templateName;
        }
        if (const Json::Value* found = findMember(*templateObject, name)) {
            return Found{found, firstTemplate};
        }
        current = templateObject;
    }
}

// Follows templates until a value is an array. A chain that ends elsewhere returns a fresh
// ArrayTarget, dropping the path gathered so far.
ScriptRef::ArrayTarget ScriptRef::arrayTarget() const {
    ArrayTarget target;
    if (!m_value) {
        return target;
    }
    target.path = m_path;
    TemplateChain chain(m_value, m_path, 0);
    for (const Json::Value* current = m_value;;) {
        if (const Json::Array* array = boost::get<Json::Array>(current)) {
            target.array = array;
            return target;
        }
        const Json::Object* object = boost::get<Json::Object>(current);
        const std::wstring* templateName = object ? templateNameOf(*object) : nullptr;
        if (!templateName) {
            return ArrayTarget();
        }
        chain.checkDepth(chain.depth() + 1);
        const Found entry = m_document->templates().find(*templateName, chain.depth() + 1);
        // Presence is enough here, since the entry may itself be the array; the next round tests
        // its kind.
        if (!entry.value) {
            return ArrayTarget();
        }
        chain.step(entry.value, *templateName);
        // Unlike a member lookup, each step is recorded: an array reached through A and then B
        // gets "<path>:'Template{A}:'Template{B}".
        appendTemplateStep(target.path, *templateName);
        current = entry.value;
    }
}

// The target must hold an array and the index must lie below its size; getElements ensures both.
ScriptRef ScriptRef::element(const ArrayTarget& target, std::size_t index) const {
    std::wstring path;
    path.reserve(target.path.size() + 22);  // room for the brackets and any index
    path = target.path;
    path += L'[';
    platform::kernel::appendDigits(path, index);
    path += L']';
    return ScriptRef(m_document, &(*target.array)[index], std::move(path));
}

void ScriptRef::failNotPresent() const {
    // The path goes only to the debug output; the exception carries a fixed text.
    NKDbgPrintfW(L"UiScript: Element '%s' not present or wrong type\r\n", m_path.c_str());
    throw ScriptError("Element not present or wrong type");
}

void ScriptRef::failNotArray() const {
    NKDbgPrintfW(L"UiScript: Element '%s' not array\r\n", m_path.c_str());
    throw ScriptError("Element not array");
}

}  // namespace Ui
