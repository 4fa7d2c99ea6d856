#pragma once
// A reference into the script document: the document, one value in it (none when the reference
// is absent) and a path text naming where the value sits, used only in messages. Looking up a
// member never fails by itself (a missing member gives an absent reference); only reading an
// absent or mistyped reference does, with the path in the message. Member lookups and array
// walks follow the document's template inheritance ("'Template" naming an entry of the root's
// "Templates").

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <boost/container/vector.hpp>
#include <boost/optional.hpp>

#include "meter/ui/JsonValue.h"

namespace Ui {

class ScriptDocument;

class ScriptRef {
public:
    // Template steps followed within one lookup or walk before it is refused as runaway.
    static constexpr int maxTemplateDepth = 256;

    ScriptRef() = default;
    // The root of the document, with the empty path.
    explicit ScriptRef(const ScriptDocument& document);
    ScriptRef(const ScriptDocument* document, const Json::Value* value, std::wstring path);

    bool isPresent() const { return m_value != nullptr; }
    bool isArray() const;
    const ScriptDocument* document() const { return m_document; }
    const Json::Value* value() const { return m_value; }
    const std::wstring& path() const { return m_path; }

    // The value when it is of that kind; nothing when absent or of another kind (no conversion).
    boost::optional<std::wstring> tryString() const;
    boost::optional<double> tryNumber() const;
    boost::optional<bool> tryBool() const;

    // The same, but nothing is a script error: "UiScript: Element '<path>' not present or wrong
    // type" on the debug output and ScriptError "Element not present or wrong type".
    std::wstring asString() const;
    double asNumber() const;
    bool asBool() const;

    // Member lookup with template inheritance: an object's own member wins; a missing one is looked
    // for in the template its "'Template" names (recursively), and the path then records the
    // step as ":'Template{name}". A template chain that comes back to itself, or one deeper than
    // maxTemplateDepth, is a script error rather than a lookup without end.
    ScriptRef operator[](std::wstring_view name) const;

    // Calls onElement with a reference to each element of the array this value is, or of the
    // array its "'Template" chain names (the object's other members are then ignored); element
    // paths are "<path>[<index>]". False, with nothing called, for any other value.
    template <class OnElement>
    bool getElements(OnElement&& onElement) const;

    // The same, but a value that leads to no array is a script error: "UiScript: Element '<path>'
    // not array" and ScriptError "Element not array".
    template <class OnElement>
    void requireElements(OnElement&& onElement) const;

    // Replaces the owned vector by a new empty one, then appends parse(element) for each element
    // (requireElements). On a fault the vector keeps what was appended so far.
    template <class T, class Parse>
    void readArray(std::unique_ptr<boost::container::vector<T>>& owned, Parse&& parse) const;

    // Calls onMember(name, reference) for every member of an object value, in member-name order;
    // any other value is the "not present or wrong type" error.
    template <class OnMember>
    void forEachMember(OnMember&& onMember) const;

private:
    struct ArrayTarget {
        const Json::Array* array = nullptr;
        std::wstring path;
    };

    // A member's value and, when a template gave it, the name of the first template on the way;
    // found without making the paths, which only the member a caller asked for needs.
    struct Found {
        const Json::Value* value = nullptr;
        const std::wstring* viaTemplate = nullptr;
    };

    Found findRemembered(std::wstring_view name) const;
    Found find(std::wstring_view name, int depth) const;
    Found findInTemplates(const Json::Object& object, std::wstring_view name, int depth) const;
    ArrayTarget arrayTarget() const;
    ScriptRef element(const ArrayTarget& target, std::size_t index) const;
    [[noreturn]] void failNotPresent() const;
    [[noreturn]] void failNotArray() const;

    const ScriptDocument* m_document = nullptr;
    const Json::Value* m_value = nullptr;
    std::wstring m_path;
};

template <class OnElement>
bool ScriptRef::getElements(OnElement&& onElement) const {
    const ArrayTarget target = arrayTarget();
    if (!target.array) {
        return false;
    }
    for (std::size_t i = 0; i < target.array->size(); ++i) {
        onElement(element(target, i));
    }
    return true;
}

template <class OnElement>
void ScriptRef::requireElements(OnElement&& onElement) const {
    if (!getElements(std::forward<OnElement>(onElement))) {
        failNotArray();
    }
}

template <class T, class Parse>
void ScriptRef::readArray(std::unique_ptr<boost::container::vector<T>>& owned, Parse&& parse) const {
    owned = std::make_unique<boost::container::vector<T>>();
    boost::container::vector<T>& items = *owned;
    requireElements([&](const ScriptRef& item) { items.push_back(parse(item)); });
}

template <class OnMember>
void ScriptRef::forEachMember(OnMember&& onMember) const {
    const Json::Object* object = m_value ? boost::get<Json::Object>(m_value) : nullptr;
    if (!object) {
        failNotPresent();
    }
    for (const auto& [name, member] : *object) {
        onMember(name, ScriptRef(m_document, &member, m_path + L':' + name));
    }
}

}  // namespace Ui
